/*
 * Feeds lists of chat messages to LocalPictureThumbnails and checks which square copies it then
 * holds. Each test calls update() with the messages currently listed, waits for the copies to be
 * made in the background, and reads the result from pictures(), keyed by client message id. The
 * cases cover which messages get a copy, what happens when one leaves the list before its copy is
 * ready, and which copies go once their bytes are dropped and the limit is passed.
 */
#include "screens/chat/local_picture_thumbnails.h"

#include "support/encoded_image.h"
#include "support/fake_backend/wait_until.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using testing_support::bluish;
using testing_support::reddish;
using testing_support::waitUntil;

namespace {

// Passing std::nullopt as bytes gives a message without local bytes, which is how the tests model
// a picture that has been uploaded.
Message picture(const QString &clientMsgId, std::optional<QByteArray> bytes, MessageType type = MessageType::image)
{
    Message m;
    m.messageType = type;
    m.clientMsgId = clientMsgId;
    m.tempBytes = std::move(bytes);
    return m;
}

TEST(LocalPictureThumbnails, APictureBeingSentGetsAnUprightSquareCopyKeptWhileItIsListed)
{
    // Stored lying on its side, red on the left: upright, the red half is the top one.
    const QByteArray photo = testing_support::orientedJpeg(testing_support::redLeftBlueRight(QSize(600, 300)), 6);
    const QByteArray small = testing_support::encodedImage(QSize(40, 80), "png", Qt::green);
    LocalPictureThumbnails thumbnails(120);
    QSignalSpy made(&thumbnails, &LocalPictureThumbnails::made);
    thumbnails.update({picture("photo", photo), picture("small", small), picture("clip", photo, MessageType::video),
                       picture("broken", QByteArray("no picture")), picture("sent", std::nullopt)});
    // Five messages give three signals: photo, small and broken. The unreadable one is reported
    // too, with a null image, while the video and the message without bytes start nothing.
    ASSERT_TRUE(waitUntil([&] { return made.size() == 3; }));

    // Upright, the 600x300 photo is 300x600. Scaled to 120 wide it is 120x240, and the middle cut
    // keeps rows 60 to 179, so red meets blue near row 60 of the copy. Rows 10 and 110 lie well to
    // either side of that edge.
    const QImage copy = thumbnails.pictures().value("photo");
    ASSERT_EQ(copy.size(), QSize(120, 120)) << "decoded small, its middle cut square";
    EXPECT_TRUE(reddish(copy.pixelColor(60, 10))) << "upright: red on top";
    EXPECT_TRUE(bluish(copy.pixelColor(60, 110)));
    EXPECT_EQ(thumbnails.pictures().value("small").size(), QSize(40, 40)) << "a small picture is not blown up";
    EXPECT_TRUE(thumbnails.pictures().value("broken").isNull()) << "bytes that are no picture: no copy, made once";
    EXPECT_FALSE(thumbnails.pictures().contains("clip")) << "videos have none";
    EXPECT_FALSE(thumbnails.pictures().contains("sent")) << "nothing to make it from";

    // Uploaded (the bytes are dropped), the copy stays while the message is listed; then it goes.
    thumbnails.update({picture("photo", std::nullopt), picture("small", small)});
    EXPECT_EQ(thumbnails.pictures().value("photo").size(), QSize(120, 120));
    EXPECT_EQ(thumbnails.pictures().size(), 2);
    thumbnails.update({picture("small", small)});
    EXPECT_EQ(thumbnails.pictures().keys(), QList<QString>{"small"});
}

// A picture that leaves the list while its copy is being made gets none.
TEST(LocalPictureThumbnails, APictureNoLongerListedWhenItsCopyIsReadyIsNotKept)
{
    const QByteArray bytes = testing_support::encodedImage(QSize(2000, 1500), "jpg", Qt::green);
    LocalPictureThumbnails thumbnails(120);
    QSignalSpy made(&thumbnails, &LocalPictureThumbnails::made);
    // The pool's threads held busy, so that no copy can be made before the list changes.
    QSemaphore busy;
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QList<QFuture<void>> held;
    for (int i = 0; i < threads; ++i)
        held << QtConcurrent::run([&busy] { busy.acquire(); });
    // Both pictures are queued behind the blocked threads, so the second update() drops "gone"
    // before work on it can start.
    thumbnails.update({picture("gone", bytes), picture("kept", bytes)});
    thumbnails.update({picture("kept", bytes)});
    busy.release(threads);
    ASSERT_TRUE(waitUntil([&] { return made.size() == 1; }));
    // Leaves time for a late signal for "gone" to arrive; without the pause the count below could
    // pass too early.
    QTest::qWait(100);
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(thumbnails.pictures().keys(), QList<QString>{"kept"});
}

TEST(LocalPictureThumbnails, PastTheLimitTheOldestCopiesOfUploadedPicturesGoFirst)
{
    const QByteArray bytes = testing_support::encodedImage(QSize(8, 8), "png", Qt::green);
    LocalPictureThumbnails thumbnails(8);
    QList<Message> listed;
    const int made = LocalPictureThumbnails::kept + 3;
    for (int i = 0; i < made; ++i) {
        // Newest first, and one copy awaited per round, so the order in which the copies were made
        // is known: "0" is the oldest.
        listed.prepend(picture(QString::number(i), bytes));
        thumbnails.update(listed);
        ASSERT_TRUE(waitUntil([&] { return thumbnails.pictures().size() == std::min(i + 1, made); }));
    }
    EXPECT_EQ(thumbnails.pictures().size(), made) << "none goes while its picture uploads";

    // The first four made are uploaded now, among them the newest: three of them go, oldest first.
    for (Message &message : listed)
        if (const int i = message.clientMsgId->toInt(); i < 3 || i == made - 1)
            message.tempBytes.reset();
    thumbnails.update(listed);
    // There are kept + 3 copies and four pictures without bytes, but dropping three reaches the
    // limit. The fourth, the newest, therefore stays although it could go as well.
    EXPECT_EQ(thumbnails.pictures().size(), LocalPictureThumbnails::kept);
    for (const char *gone : {"0", "1", "2"})
        EXPECT_FALSE(thumbnails.pictures().contains(gone)) << gone;
    EXPECT_TRUE(thumbnails.pictures().contains(QString::number(made - 1)));
}

} // namespace
