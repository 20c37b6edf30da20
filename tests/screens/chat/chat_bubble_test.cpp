/*
 * Checks what a chat bubble and its send status icon show for hand-built messages, and which
 * signals they give when clicked. Most tests fill in a `Message`, build the widget from it, look
 * up child widgets by object name and count signals with spies. The widgets are not shown on
 * screen, so visibility is checked through `isHidden` or `isVisibleTo`. Only the test of a picture
 * that fails to load has to wait for something to happen.
 */
#include "screens/chat/chat_bubble.h"
#include "screens/chat/send_status_icon.h"

#include "platform/ui/images/network_image_view.h"
#include "support/image_view_wait.h"
#include "support/test_image_cache.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives the messages the fixed id 40, which the menu and heart tests expect to find again in the
// signals.
Message message(MessageType type, std::optional<QString> content = std::nullopt)
{
    Message m;
    m.id = 40;
    m.senderId = 1;
    m.messageType = type;
    m.content = std::move(content);
    return m;
}

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(ChatBubble, ARecalledMessageIsAPillThatIgnoresRightClickAndDoubleClick)
{
    for (const bool own : {true, false}) {
        Message recalled = message(MessageType::text, QStringLiteral("说错了"));
        recalled.isRecalled = true;
        ChatBubble::Placement placement;
        placement.own = own;
        // Set on purpose: the missing badge below must come from the recall and not from a message
        // without a heart.
        placement.hearted = true;
        ChatBubble bubble(recalled, placement);
        bubble.resize(300, 60);
        QSignalSpy menus(&bubble, &ChatBubble::menuRequested);
        QSignalSpy hearts(&bubble, &ChatBubble::heartToggled);
        // Qt delivers a context menu request as an event of its own, so it is sent directly
        // instead of simulating a right button press.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
        QCoreApplication::sendEvent(&bubble, &rightClick);
        QTest::mouseDClick(&bubble, Qt::LeftButton, {}, QPoint(10, 10));

        QStringList texts;
        for (QLabel *label : bubble.findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(own ? QStringLiteral("你撤回了一条消息") : QStringLiteral("消息已撤回"))) << own;
        EXPECT_EQ(bubble.heartBadge(), nullptr) << "no heart on a recalled message";
        EXPECT_EQ(menus.count(), 0);
        EXPECT_EQ(hearts.count(), 0);
    }
}

TEST(ChatBubble, RightClickAsksForTheMenuAndDoubleClickTogglesTheHeart)
{
    ChatBubble bubble(message(MessageType::text, QStringLiteral("你好")), {});
    bubble.resize(300, 60);
    QSignalSpy menus(&bubble, &ChatBubble::menuRequested);
    QSignalSpy hearts(&bubble, &ChatBubble::heartToggled);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QCoreApplication::sendEvent(&bubble, &rightClick);
    QTest::mouseDClick(&bubble, Qt::LeftButton, {}, QPoint(10, 10));
    // Stops the test here if no signal came, since reading the first entry of an empty spy would
    // be out of range.
    ASSERT_EQ(menus.count(), 1);
    // The menu signal carries the whole message, while the heart signal carries only its id.
    EXPECT_EQ(menus.at(0).at(0).value<Message>().id, 40);
    ASSERT_EQ(hearts.count(), 1);
    EXPECT_EQ(hearts.at(0).at(0).toLongLong(), 40);
}

TEST(ChatBubble, SenderSideCornersShrinkWhereTheBubbleTouchesItsGroup)
{
    struct Case {
        int size;
        bool first;
        bool last;
        std::pair<int, int> radii;
    };
    // The first radius follows `first` and the second follows `last`: 16 at an end of the group, 4
    // where a neighbour adjoins. The first of three messages thus has {16, 4}, a middle one {4, 4}
    // and a single message {16, 16}.
    for (const Case &c : {Case{1, true, true, {16, 16}}, Case{3, true, false, {16, 4}}, Case{3, false, false, {4, 4}},
                          Case{3, false, true, {4, 16}}}) {
        ChatBubble::Placement placement;
        placement.groupSize = c.size;
        placement.first = c.first;
        placement.last = c.last;
        EXPECT_EQ(ChatBubble(message(MessageType::text, QStringLiteral("x")), placement).senderCornerRadii(), c.radii)
            << c.size << c.first << c.last;
    }
}

TEST(ChatBubble, PictureBodiesLoadOnlyWebAddressesAndShowUploadAndFailureStates)
{
    // Declared before the bubbles so that it is destroyed after them.
    testing_support::TestImageCache images;
    Message web = message(MessageType::image);
    web.mediaUrl = QStringLiteral("https://cdn.example.com/a.jpg");
    ChatBubble webBubble(web, {});
    auto *picture = webBubble.findChild<NetworkImageView *>(QStringLiteral("bubblePicture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->url(), QUrl(QStringLiteral("https://cdn.example.com/a.jpg")));
    QSignalSpy opened(&webBubble, &ChatBubble::imageOpened);
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(opened.count(), 1);

    // Here the reference is in the content and there is no media address. Neither a storage path
    // nor a file address may create an image view; the bubble shows the preparing text instead.
    for (const QString &reference : {QStringLiteral("chat/2/a.jpg"), QStringLiteral("file:///etc/passwd")}) {
        Message stored = message(MessageType::image, reference);
        ChatBubble storedBubble(stored, {});
        EXPECT_EQ(storedBubble.findChild<NetworkImageView *>(), nullptr) << reference.toStdString();
        EXPECT_EQ(labelText(&storedBubble, QStringLiteral("uploadText")), QStringLiteral("准备上传..."));
    }

    // The copy keeps its web address, so it is the status alone that keeps the picture from being
    // loaded.
    Message uploading = web;
    uploading.status = QStringLiteral("uploading");
    // 42.6 percent is shown as 43, so the figure is rounded; cutting off the decimals would give
    // 42.
    uploading.uploadProgress = 0.426;
    ChatBubble uploadingBubble(uploading, {});
    EXPECT_EQ(uploadingBubble.findChild<NetworkImageView *>(), nullptr) << "no picture while it uploads";
    EXPECT_EQ(labelText(&uploadingBubble, QStringLiteral("uploadText")), QStringLiteral("上传中 43%"));

    struct Failure {
        std::optional<bool> retryable;
        std::optional<QString> reason;
        QString label;
        int retries;
    };
    // A given reason is trimmed and followed by the invitation to retry, and a click then asks for
    // one retry. Without a reason the general text appears, and a failure that can't be retried
    // ignores the click.
    for (const Failure &f : {Failure{true, QStringLiteral(" 网络不稳定 "), QStringLiteral("网络不稳定，点击重试"), 1},
                             Failure{false, std::nullopt, QStringLiteral("上传失败"), 0}}) {
        Message failed = uploading;
        failed.status = QStringLiteral("failed");
        failed.retryable = f.retryable;
        failed.failureMessage = f.reason;
        ChatBubble failedBubble(failed, {});
        EXPECT_EQ(labelText(&failedBubble, QStringLiteral("imageFailure")), f.label);
        QSignalSpy retries(&failedBubble, &ChatBubble::imageRetryRequested);
        // The click goes to the label's parent, the widget expected to react, and not to the text
        // itself.
        QTest::mouseClick(failedBubble.findChild<QLabel *>(QStringLiteral("imageFailure"))->parentWidget(),
                          Qt::LeftButton);
        EXPECT_EQ(retries.count(), f.retries) << f.label.toStdString();
    }
}

// The picture this user is sending shows while it uploads, and stands in while the uploaded copy
// loads; when that copy cannot be shown, the bubble says so as any other picture's does.
TEST(ChatBubble, APictureBeingSentShowsItsOwnCopyUntilTheUploadedOneLoadsOrFails)
{
    testing_support::TestImageCache images;
    ChatBubble::Placement placement;
    placement.own = true;
    placement.localPicture = QImage(QSize(480, 480), QImage::Format_RGB32);
    placement.localPicture.fill(Qt::darkCyan);

    Message uploading = message(MessageType::image);
    uploading.status = QStringLiteral("uploading");
    uploading.uploadProgress = 0.426;
    ChatBubble uploadingBubble(uploading, placement);
    auto *own = uploadingBubble.findChild<NetworkImageView *>(QStringLiteral("uploadPicture"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->image(), placement.localPicture);
    EXPECT_EQ(own->size(), QSize(ChatBubble::pictureSide, ChatBubble::pictureSide));
    // Searched from the picture and not from the bubble, which proves that the progress text lies
    // inside the picture.
    EXPECT_EQ(labelText(own, QStringLiteral("uploadText")), QStringLiteral("上传中 43%"));
    EXPECT_EQ(uploadingBubble.findChild<QWidget *>(QStringLiteral("uploadPlaceholder")), nullptr);

    Message failedUpload = uploading;
    failedUpload.status = QStringLiteral("failed");
    failedUpload.retryable = false;
    ChatBubble failedBubble(failedUpload, placement);
    EXPECT_EQ(labelText(&failedBubble, QStringLiteral("imageFailure")), QStringLiteral("上传失败"));
    // The local copy is still in the placement, yet a failed upload shows only the failure.
    EXPECT_EQ(failedBubble.findChild<NetworkImageView *>(), nullptr);

    // Uploaded to an address this machine cannot reach: the copy stands in, then the failure shows.
    Message uploaded = message(MessageType::image);
    uploaded.status = QStringLiteral("sending");
    uploaded.mediaUrl = QStringLiteral("https://cdn.example.com/sent.jpg");
    ChatBubble sentBubble(uploaded, placement);
    auto *served = sentBubble.findChild<NetworkImageView *>(QStringLiteral("bubblePicture"));
    ASSERT_NE(served, nullptr);
    auto *standIn = served->findChild<NetworkImageView *>(QStringLiteral("localPicture"));
    ASSERT_NE(standIn, nullptr);
    // Asks whether the copy would be visible if `served` were, because `isVisible` is false for
    // children of a window that was never shown.
    EXPECT_TRUE(standIn->isVisibleTo(served));
    EXPECT_EQ(standIn->image(), placement.localPicture);
    ASSERT_TRUE(testing_support::waitForState(*served, NetworkImageView::State::Failed));
    EXPECT_EQ(served->findChild<NetworkImageView *>(QStringLiteral("localPicture")), nullptr);
    EXPECT_EQ(served->size(), QSize(ChatBubble::pictureSide, 100));
}

TEST(ChatBubble, ASharedPostOpensOnlyWhenItNamesItsPost)
{
    Message bare = message(MessageType::post);
    ChatBubble bareBubble(bare, {});
    // With neither content nor a post id, the fallback title ends right after the "#".
    EXPECT_EQ(labelText(&bareBubble, QStringLiteral("postTitle")), QStringLiteral("查看帖子 #"));
    QSignalSpy bareOpens(&bareBubble, &ChatBubble::postOpened);
    QTest::mouseClick(bareBubble.findChild<QWidget *>(QStringLiteral("postCard")), Qt::LeftButton);
    EXPECT_EQ(bareOpens.count(), 0);

    // The spaces around the content must not reach the title.
    Message linked = message(MessageType::post, QStringLiteral("  漫展清单  "));
    linked.relatedId = 101;
    ChatBubble linkedBubble(linked, {});
    EXPECT_EQ(labelText(&linkedBubble, QStringLiteral("postTitle")), QStringLiteral("漫展清单"));
    QSignalSpy opens(&linkedBubble, &ChatBubble::postOpened);
    QTest::mouseClick(linkedBubble.findChild<QWidget *>(QStringLiteral("postCard")), Qt::LeftButton);
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens.at(0).at(0).toLongLong(), 101);
}

TEST(ChatBubble, AQuoteBlockJumpsToItsMessageAndNeedsBothIdAndPreview)
{
    Message quoting = message(MessageType::text, QStringLiteral("同意"));
    // An id without a preview gives no quote block; the same message gets one as soon as the
    // preview is added below.
    quoting.quoteMessageId = 7;
    ChatBubble withoutPreview(quoting, {});
    EXPECT_EQ(withoutPreview.findChild<QWidget *>(QStringLiteral("quoteBlock")), nullptr);

    quoting.quotePreview = QStringLiteral("周六去漫展吗");
    ChatBubble bubble(quoting, {});
    QWidget *block = bubble.findChild<QWidget *>(QStringLiteral("quoteBlock"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(labelText(&bubble, QStringLiteral("quoteText")), QStringLiteral("周六去漫展吗"));
    QSignalSpy taps(&bubble, &ChatBubble::quoteTapped);
    QTest::mouseClick(block, Qt::LeftButton);
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).toLongLong(), 7);
}

TEST(SendStatusIcon, ShowsEachDeliveryState)
{
    struct Case {
        QString status;
        qint64 id;
        bool read;
        std::optional<bool> retryable;
        SendStatusIcon::Kind kind;
        QString text;
        bool retry;
        std::optional<double> progress = std::nullopt;
        bool spinner = false;
    };
    // The status alone doesn't decide the kind: "sent" with id 5 counts as delivered, but with id
    // 1'700'000'000'000 it still shows as sending. A progress of 0.0 is treated like none and
    // keeps the spinner, while 0.43 replaces it with "上传中 43%".
    const QList<Case> cases{
        {"failed", 5, false, true, SendStatusIcon::Kind::failed, "发送失败", true},
        {"failed", 5, false, false, SendStatusIcon::Kind::failed, "发送失败", false},
        // An upload that has not reported runs without a figure; one that has shows it.
        {"uploading", 1'700'000'000'000, false, {}, SendStatusIcon::Kind::uploading, "", false, std::nullopt, true},
        {"uploading", 1'700'000'000'000, false, {}, SendStatusIcon::Kind::uploading, "", false, 0.0, true},
        {"uploading", 1'700'000'000'000, false, {}, SendStatusIcon::Kind::uploading, "上传中 43%", false, 0.43},
        {"sending", 5, false, {}, SendStatusIcon::Kind::sending, "", false, std::nullopt, true},
        {"sent", 1'700'000'000'000, false, {}, SendStatusIcon::Kind::sending, "", false, std::nullopt, true},
        {"sent", 5, true, {}, SendStatusIcon::Kind::delivered, "", false},
        {"sent", 5, false, {}, SendStatusIcon::Kind::delivered, "", false},
    };
    for (const Case &c : cases) {
        Message m = message(MessageType::text, QStringLiteral("hi"));
        m.status = c.status;
        m.id = c.id;
        m.isRead = c.read;
        m.retryable = c.retryable;
        m.uploadProgress = c.progress;
        SendStatusIcon icon;
        int retried = 0;
        icon.setMessage(m, [&retried] { ++retried; });
        // Names the status and id of the case in any failure message, as the checks in the loop
        // are the same for all cases.
        SCOPED_TRACE(c.status.toStdString() + " " + std::to_string(c.id));
        EXPECT_EQ(icon.kind(), c.kind);
        EXPECT_EQ(icon.text(), c.text);
        // `isHidden` reports whether the widget itself was hidden, so it works although the icon
        // is never shown.
        EXPECT_EQ(!icon.spinner()->isHidden(), c.spinner);
        EXPECT_EQ(!icon.retryButton()->isHidden(), c.retry);
        // A read mark counts only on a delivered message; the other kinds must leave the tick
        // unread.
        EXPECT_EQ(icon.tickIsRead(), c.read && c.kind == SendStatusIcon::Kind::delivered);
        // Clicked only where the button is offered, and one click must run the callback exactly
        // once.
        if (c.retry) {
            QTest::mouseClick(icon.retryButton(), Qt::LeftButton);
            EXPECT_EQ(retried, 1);
        }
    }
}

} // namespace
