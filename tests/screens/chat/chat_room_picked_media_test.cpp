/*
 * Drives the chat room's attachment button from click to sent message, with a fake gallery in
 * place of the system's file dialogs. Picked files become bubbles, are read, reduced where needed
 * and handed to a replaced upload service that stays suspended until the test completes it, so the
 * state between two steps can be looked at. The picker and the service replacement are set before
 * the room is opened. The uploads belong to the session, not to the page, which is why the tests
 * may delete the room midway and still follow its messages through the notifier.
 */
#include "chat_room_fixture.h"

#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_message_group_row.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using messages_testing::peer;
using testing_support::waitUntil;

namespace {

// Hands over the files it was given from the gallery; the dialog can stay open
// until the test closes it, and the gallery can fail. The single picture of
// the second chance is never chosen.
class ChatMediaPicker : public ImagePicker {
public:
    // Reports a failure if the room asks for pictures only. ADD_FAILURE does not leave the
    // function, so an empty pick is returned and the room can carry on.
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override
    {
        ADD_FAILURE() << "the chat's gallery offers videos too";
        co_return QList<PickedFile>();
    }
    // The parent is recorded before the wait, so a test can tell that the gallery is open while it
    // is still held. Whether it fails is decided after the wait, so the error can arrive when the
    // room is already gone.
    QCoro::Task<QList<PickedFile>> pickMultiMedia(QWidget *parent, int) override
    {
        galleryParents << parent;
        // The local copy shares ownership, so the object being waited on survives even if the test
        // replaces dialogOpen meanwhile.
        if (const auto open = dialogOpen) {
            QCoro::Task<> waiting = open->wait();
            co_await std::move(waiting);
        }
        if (galleryFails)
            throw std::runtime_error("the gallery cannot open");
        co_return files;
    }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *parent, std::optional<int>) override
    {
        singleParents << parent;
        co_return std::nullopt;
    }

    QList<PickedFile> files;
    std::shared_ptr<Pending<void>> dialogOpen;
    bool galleryFails = false;
    // QPointer turns null when a parent is deleted, so looking at a recorded parent after the room
    // has gone never touches freed memory.
    QList<QPointer<QWidget>> galleryParents;
    QList<QPointer<QWidget>> singleParents;
};

// Gives real PNG data rather than placeholder bytes, because the room has to decode a picture to
// learn its size and reduce it.
QByteArray encodedPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xCC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

class ChatRoomPickedMediaTest : public ChatRoomFixture {
protected:
    void SetUp() override
    {
        ChatRoomFixture::SetUp();
        // Done after the base SetUp, so nothing set there can replace this picker, and before a
        // test calls open().
        picker = media;
    }

    // The attachment button clicked, then "从相册选择" in its sheet.
    void openTheGallery()
    {
        // Returns once the gallery row has been clicked, without waiting for the picker, so
        // callers wait for what follows. An ASSERT in here only leaves this helper, not the test
        // that called it.
        QToolButton *attach = nullptr;
        for (QToolButton *button : screen->findChildren<QToolButton *>())
            if (button->toolTip() == QStringLiteral("图片/视频"))
                attach = button;
        ASSERT_NE(attach, nullptr);
        clickOnWindow(attach);
        ASSERT_TRUE(waitUntil([this] { return openSheet() != nullptr; }));
        QWidget *gallery = optionRow(QStringLiteral("从相册选择"));
        ASSERT_NE(gallery, nullptr);
        clickOnWindow(gallery);
    }

    // The bubbles the list shows.
    QList<Message> shownBubbles() const
    {
        // Goes through the rows the list has built at the moment; the cast drops those that hold
        // no messages, such as day labels. isVisibleTo(window) asks whether something between
        // bubble and window is hidden.
        QList<Message> shown;
        LazyListView *list = screen->messageList();
        for (int index : list->liveIndexes())
            if (auto *row = qobject_cast<ChatMessageGroupRow *>(list->rowWidget(index)))
                for (ChatBubble *bubble : row->bubbles())
                    if (bubble->isVisibleTo(window.get()))
                        shown << bubble->message();
        return shown;
    }

    std::shared_ptr<ChatMediaPicker> media = std::make_shared<ChatMediaPicker>();
};

TEST_F(ChatRoomPickedMediaTest, PicturesPickedTogetherShowAtOnceUploadSideBySideWithinTheLimitsAndSendAfterLeaving)
{
    const QByteArray small = encodedPicture(QSize(300, 200));
    media->files = {PickedFile::fromBytes(encodedPicture(QSize(3000, 1500)), std::nullopt, "big.png"),
                    PickedFile::fromBytes(small, std::nullopt, "small.png"),
                    PickedFile::fromBytes("movie bytes", std::nullopt, "clip.MP4")};
    // One entry for each call of the upload service. The shared answer lets the test finish a
    // chosen upload later, whatever order they started in.
    struct Upload {
        QString path;
        QString name;
        QByteArray bytes;
        std::shared_ptr<Pending<UploadResponse>> answer;
    };
    QList<Upload> started;
    adjustMessages = [&started](MessagesNotifier::Services &s) {
        s.uploadBytes = [&started](QString path, QByteArray bytes, QString name,
                                   UploadProgress) -> QCoro::Task<UploadResponse> {
            auto answer = std::make_shared<Pending<UploadResponse>>();
            // Recorded before the wait, so the size of the list counts uploads begun, not
            // finished. A room that uploaded one file after another would stay at 1 here.
            started << Upload{path, name, bytes, answer};
            QCoro::Task<UploadResponse> waiting = answer->wait();
            co_return co_await std::move(waiting);
        };
    };
    open(2);
    websocket_testing::FakeWebSocketClient &channel = connectChannel();
    openTheGallery();

    // Three uploads running together before any has finished, each with its bubble.
    ASSERT_TRUE(waitUntil([&started] { return started.size() == 3; }));
    settle();
    QList<qint64> uploading;
    for (const Message &message : notifierState().messages)
        if (message.status == QLatin1String("uploading"))
            uploading << message.id;
    ASSERT_EQ(uploading.size(), 3);
    QList<qint64> shownUploading;
    for (const Message &message : shownBubbles())
        if (uploading.contains(message.id))
            shownUploading << message.id;
    EXPECT_EQ(shownUploading.size(), 3);
    // The list is newest first, so the clip, picked last, on top means that the bubbles stand in
    // picking order.
    EXPECT_EQ(notifierState().messages.first().messageType, MessageType::video) << "in the order picked";

    // Each starts once it is ready: the order picked is the order of the names below.
    const auto uploadOf = [&started](const QString &name) {
        // A name that never started gives an empty Upload, so the checks below fail on its path or
        // bytes instead of reading past the end of the list.
        const auto found =
            std::find_if(started.begin(), started.end(), [&](const Upload &u) { return u.name == name; });
        return found == started.end() ? Upload{} : *found;
    };
    // The picture picked as big.png goes up as big.jpg, since reducing it encodes it anew. 3000 x
    // 1500 fits 1200 x 1200 at a factor of 0.4, which gives 1200 x 600. The 300 x 200 one needs no
    // reducing and keeps its name and bytes.
    EXPECT_EQ(uploadOf(QStringLiteral("big.jpg")).path, QStringLiteral("/upload/chat/image"));
    EXPECT_EQ(QImage::fromData(uploadOf(QStringLiteral("big.jpg")).bytes).size(), QSize(1200, 600))
        << "reduced into 1200 x 1200";
    EXPECT_EQ(uploadOf(QStringLiteral("small.png")).bytes, small) << "a picture within the limits goes as it is";
    EXPECT_EQ(uploadOf(QStringLiteral("clip.MP4")).path, QStringLiteral("/upload/chat/video"));
    EXPECT_EQ(uploadOf(QStringLiteral("clip.MP4")).bytes, QByteArray("movie bytes"));

    // Leaving the room does not stop them: they finish and go out one after another.
    delete screen;
    screen = nullptr;
    settle();
    QStringList sentContents;
    const QStringList picked{QStringLiteral("big.jpg"), QStringLiteral("small.png"), QStringLiteral("clip.MP4")};
    // Each round completes one upload, waits for exactly one more message on the channel and
    // acknowledges it before the next. With i = 1 the second picture is answered, two messages
    // have been sent in all and the acknowledgement carries 901.
    for (int i = 0; i < 3; ++i) {
        UploadResponse done;
        done.success = true;
        done.data = QJsonObject{{"url", QStringLiteral("https://cdn.karvo.test/chat/%1").arg(i)}};
        uploadOf(picked[i]).answer->complete(done);
        ASSERT_TRUE(waitUntil([&channel, i] { return channel.sent.size() == i + 1; })) << "send " << i;
        sentContents << channel.sent.at(i).value("message_type").toString() + QLatin1Char(' ')
                            + channel.sent.at(i).value("content").toString();
        channel.callbacks.onAck(channel.sentClientMsgIds.at(i), 900 + i);
        settle();
    }
    EXPECT_EQ(sentContents, (QStringList{"image https://cdn.karvo.test/chat/0", "image https://cdn.karvo.test/chat/1",
                                         "video https://cdn.karvo.test/chat/2"}));
    ASSERT_TRUE(waitUntil([this] {
        // Each message that is both sent and has a media address adds 1, so a sent message without
        // an address does not count towards the three.
        int sent = 0;
        for (const Message &message : notifierState().messages)
            sent += message.status == QLatin1String("sent") && message.mediaUrl.has_value();
        return sent == 3;
    }));
}

// Writes `bytes` into the pipe at `path` and closes it, when a reader waits on it: its read then ends.
void feedPipe(const QString &path, const QByteArray &bytes)
{
    // Opening a pipe for writing would block until somebody reads it. With O_NONBLOCK the open
    // fails at once when there is no reader, and the function returns without writing.
    const int pipe = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0)
        return;
    // An empty array writes 0 bytes and passes too; the close that follows is what lets the reader
    // see the end of the file.
    EXPECT_EQ(::write(pipe, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(pipe);
}

// Each picked file gets its bubble at once and is read, reduced and uploaded on its own: a file still
// being read holds back no other, and one that cannot be read fails on its own bubble with the reason,
// without a second file dialog.
TEST_F(ChatRoomPickedMediaTest, EachPickedFileShowsAtOnceAndGoesOrFailsOnItsOwn)
{
    QTemporaryDir folder;
    const QString slow = folder.filePath(QStringLiteral("slow.png")); // a pipe: its read waits for the writer
    ASSERT_EQ(::mkfifo(slow.toLocal8Bit().constData(), 0600), 0);
    const QByteArray picture = encodedPicture(QSize(300, 200));
    // If an ASSERT leaves the test early, the read of slow.png would still be waiting for a
    // writer; this ends it with no data. It is declared after the folder and the path, so it runs
    // before either is destroyed.
    const auto endTheSlowRead = qScopeGuard([&] { feedPipe(slow, QByteArray()); });
    // gone.png is never created, so reading it fails, while small.png is already in memory and
    // needs no read.
    media->files = {PickedFile::fromPath(slow), PickedFile::fromPath(folder.filePath(QStringLiteral("gone.png"))),
                    PickedFile::fromBytes(picture, std::nullopt, "small.png")};
    QStringList started;
    std::vector<std::shared_ptr<Pending<UploadResponse>>> answers;
    adjustMessages = [&started, &answers](MessagesNotifier::Services &s) {
        s.uploadBytes = [&started, &answers](QString, QByteArray, QString name,
                                             UploadProgress) -> QCoro::Task<UploadResponse> {
            started << name;
            answers.push_back(std::make_shared<Pending<UploadResponse>>());
            // The vector may move its elements when a later upload is added, but each Pending
            // lives behind a shared pointer and stays where it is, so the wait holds.
            QCoro::Task<UploadResponse> waiting = answers.back()->wait();
            co_return co_await std::move(waiting);
        };
    };
    open(2);
    openTheGallery();

    ASSERT_TRUE(waitUntil([&started] { return started.size() == 1; }));
    EXPECT_EQ(started.first(), QStringLiteral("small.png")) << "the file still being read holds back no other";
    settle();
    // Picked as slow, gone, small, they stand in reverse: index 2 is slow.png, 1 is gone.png and 0
    // is small.png.
    const QList<Message> newest = notifierState().messages.mid(0, 3); // newest first: the last picked on top
    ASSERT_EQ(newest.size(), 3);
    EXPECT_EQ(newest[2].status, QStringLiteral("uploading")) << "slow.png, still being read";
    EXPECT_EQ(newest[1].status, QStringLiteral("failed")) << "gone.png";
    EXPECT_EQ(newest[1].failureMessage, MessagesNotifier::unreadableFileText);
    EXPECT_FALSE(newest[1].canRetry());
    EXPECT_EQ(newest[0].status, QStringLiteral("uploading")) << "small.png";
    QList<qint64> shown;
    for (const Message &message : shownBubbles())
        shown << message.id;
    for (const Message &message : newest)
        EXPECT_TRUE(shown.contains(message.id)) << message.id;
    QStringList failures;
    for (QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("imageFailure")))
        if (label->isVisibleTo(window.get()))
            failures << label->text();
    EXPECT_EQ(failures, QStringList{MessagesNotifier::unreadableFileText});
    // The single-picture dialog is the way out when the gallery itself fails, not when one of its
    // files cannot be read.
    EXPECT_TRUE(media->singleParents.isEmpty()) << "no second file dialog";

    // The data and the close let the blocked read finish, and only then can slow.png reach the
    // upload service as the second name.
    feedPipe(slow, picture);
    ASSERT_TRUE(waitUntil([&started] { return started.size() == 2; }));
    EXPECT_EQ(started.last(), QStringLiteral("slow.png"));
    // Both uploads are answered and given time to finish while started and answers, which the
    // service holds by reference, still exist.
    for (const auto &answer : answers)
        answer->complete(UploadResponse{});
    settle();
}

TEST_F(ChatRoomPickedMediaTest, AGalleryThatFailsOffersOnePictureOverTheOpenRoomAndNothingOnceItIsLeft)
{
    media->galleryFails = true;
    open(2);
    openTheGallery();
    // dialogOpen is not set yet, so the gallery fails without waiting and the room falls back to
    // pickImage.
    ASSERT_TRUE(waitUntil([this] { return media->singleParents.size() == 1; }));
    EXPECT_EQ(media->singleParents.at(0), screen) << "the second chance opens over the room";

    // The same failure once the room is gone: no second picker over a page that no longer exists.
    media->dialogOpen = std::make_shared<Pending<void>>();
    openTheGallery();
    // The parent is noted before the picker waits, so a second entry means that the dialog is open
    // and held, and the room can be deleted under it.
    ASSERT_EQ(media->galleryParents.size(), 2) << "the gallery is open";
    const QPointer<ChatRoomScreen> room(screen);
    delete screen;
    screen = nullptr;
    settle();
    // Emptied so that the line looked for below can only come from the second failure, not from
    // the first.
    log.clear();
    media->dialogOpen->complete();
    settle();
    // The one entry is from the first half of the test; the failure after the room was deleted
    // added none.
    EXPECT_EQ(media->singleParents.size(), 1);
    EXPECT_FALSE(room);
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("Pick media error: the gallery cannot open")));
}

} // namespace
