/*
 * Runs the chat room against a fake backend over real loopback connections, from typed keys,
 * pasted, dropped or picked pictures to what the server stored and what the bubbles draw. DemoRoom
 * starts the backend, points the process-wide ApiClient at it, connects the real-time channel and
 * signs in; open() then shows one conversation. The tests act through the widgets and compare
 * three views of the result: the notifier's state, the backend's recorded requests and the visible
 * rows. Since work finishes asynchronously, they poll with waitUntil, and use a fixed short wait
 * where nothing is supposed to happen. The last suite saves screenshots in several looks.
 */
#include "screens/chat/chat_room_screen.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "realtime/database/app_database.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_message_group_row.h"
#include "screens/post/image_viewer_screen.h"
#include "screens/post/zoomable_image.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/api/communities/community_api_service.h"
#include "services/api/social/friend_service.h"
#include "services/cache/data_layer.h"
#include "services/realtime/reliable_websocket_client_adapter.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/chat_reads_over_api.h"
#include "support/encoded_image.h"
#include "support/fake_backend/demo_chat.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/prompt_preference_writes.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/session_container.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/chat/picture_send_preview.h"
#include "widgets/post/post_share_to_chat_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::await;
using testing_support::bluish;
using testing_support::reddish;
using testing_support::waitUntil;

namespace {

// Loads of a page of the conversation's messages (the catch-up after the
// first page asks by id, not by page, and may still be on its way).
qsizetype pageLoads(const FakeBackend &backend, qint64 conversationId)
{
    const QString path = QStringLiteral("/chat/conversations/%1/messages").arg(conversationId);
    qsizetype count = 0;
    // The query decides what counts: the same path asked without a `page` value is the catch-up,
    // which may arrive at an unpredictable moment and would make the count unstable.
    for (const RecordedRequest &request : backend.requests())
        if (request.path == path && !request.queryValue(QStringLiteral("page")).isEmpty())
            ++count;
    return count;
}

// The demo world over loopback: the demo user signed in, the real chat
// services and a real-time channel connected to the backend's hub.
struct DemoRoom {
    // Members are destroyed in reverse order, so the folder, declared first, outlasts the database
    // and the preferences whose files lie in it.
    QTemporaryDir dir;
    FakeBackend backend;
    // Optional because the value is the backend's address, which is known only after start() in
    // the constructor body.
    std::optional<testing_support::ScopedEnv> apiBase;
    std::unique_ptr<RealtimeRoutes> server;
    std::unique_ptr<realtime::AppDatabase> channelDatabase;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<WebSocketService> channel;
    DataLayer layer;
    // Declared after the layer and the channel because its services hold raw pointers to both; it
    // is therefore destroyed before them.
    std::unique_ptr<testing_support::SessionContainer> session;
    QWidget window;
    // Owned through its parent window, but deleted by hand in open() and in the destructor.
    // Deleting a child widget also takes it off its parent, so it is not deleted twice.
    ChatRoomScreen *screen = nullptr;

    // The steps build on each other: the address exists after start(), the routes must be
    // installed before a client asks, and the channel must exist before the services that point to
    // it. The picker may be null for tests that choose no files.
    explicit DemoRoom(std::shared_ptr<ImagePicker> picker = nullptr)
    {
        EXPECT_NE(backend.start(), 0);
        // Set before the API client is reset and the services are made, so that whatever reads the
        // variable later finds this backend.
        apiBase.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
        DemoData::install(backend);
        server = std::make_unique<RealtimeRoutes>(backend.webSocket());
        connectDemoChat(backend, *server);
        ApiClient::resetForTesting(backend.baseUrl());
        ApiClient::setToken(QStringLiteral("tok"));
        channelDatabase = std::make_unique<realtime::AppDatabase>(dir.filePath(QStringLiteral("ws_cache.db")));
        preferences = await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                   testing_support::promptPreferenceWrites()));
        WebSocketService::Dependencies deps;
        deps.tokenSource = [] { return ApiClient::token(); };
        // Captures `this` because the adapter needs the database member, so the channel must not
        // create clients once the room is gone. The database is opened above, before the channel
        // can ask for a client.
        deps.clientFactory = [this](const QString &url, WebSocketClientCallbacks callbacks) {
            return std::make_shared<ReliableWebSocketClientAdapter>(url, std::move(callbacks), *channelDatabase);
        };
        // The real-time channel has a port of its own, separate from the one in baseUrl().
        deps.endpoint = QStringLiteral("http://127.0.0.1:%1/ws").arg(backend.webSocket().port());
        std::shared_ptr<PreferencesStore> prefs = preferences;
        // Shares ownership of the store opened above, so each call hands out the same preferences
        // instead of opening the file again.
        deps.openPreferences = [prefs]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            co_return std::shared_ptr<PreferencesStore>(prefs);
        };
        channel = std::make_unique<WebSocketService>(deps);

        MessagesNotifier::Services messages = testing_support::chatReadsOverApi();
        messages.webSocket = channel.get();
        messages.dataLayer = &layer;
        // Has to agree with the id 1 of the session's user below; it is the id the tests look for
        // when they pick out the demo user's own messages.
        messages.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
        messages.playSendSound = [] {};
        messages.uploadBytes = [](QString path, QByteArray bytes, QString fileName, UploadProgress progress) {
            return ApiClient::instance().uploadBytes(std::move(path), std::move(bytes), std::move(fileName),
                                                     std::move(progress));
        };
        ConversationsNotifier::Services conversations;
        conversations.getConversations = [] { return ChatService::instance().getConversations(); };
        conversations.webSocket = channel.get();
        conversations.dataLayer = &layer;
        conversations.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
        conversations.isConversationOpen = &ChatRoomState::isOpen;
        ChatRoomServices room;
        room.webSocket = channel.get();
        room.markRead = [](qint64 id) { return ChatService::instance().markRead(id); };
        room.imagePicker = std::move(picker);
        session = std::make_unique<testing_support::SessionContainer>(
            QJsonObject{{"id", 1}, {"username", "demo"}, {"display_name", QStringLiteral("演示用户")}},
            QStringLiteral("tok"),
            std::vector<ProviderOverride>{messagesServicesProvider.overrideWithValue(messages),
                                          conversationsServicesProvider.overrideWithValue(conversations),
                                          chatRoomServicesProvider.overrideWithValue(room)});
        // Connected before a room opens, so that an answer pushed by the server right after a send
        // finds the channel ready.
        await(channel->connect());
        EXPECT_TRUE(waitUntil([this] { return channel->isConnected(); }));
        session->container->attachTo(&window);
    }
    ~DemoRoom()
    {
        // The screen goes first, while the session, the channel and the backend it uses still
        // exist. The disconnect is awaited for the same reason: its tasks need the members that
        // are destroyed after this body.
        delete screen;
        window.hide();
        await(channel->disconnect());
        // The client is process-wide and outlives this room, so its state is reset for the next
        // test.
        ApiClient::resetForTesting(QString());
    }

    MessagesState state(qint64 id) { return session->container->read(messagesProvider(id)); }

    // Opens the room of a demo conversation once its messages are shown.
    ChatRoomScreen *open(qint64 conversationId, qint64 otherUserId, const QString &name, QSize size = {400, 800})
    {
        // One room at a time: a second call closes the previous room before the window is resized.
        // Pointers from an earlier open() are invalid afterwards. On the first call the pointer is
        // null and the delete does nothing.
        delete screen;
        window.resize(size);
        Conversation conversation;
        conversation.id = conversationId;
        conversation.otherUser =
            User::fromJson({{"id", otherUserId},
                            {"username", "user"},
                            {"display_name", name},
                            {"avatar_url", QStringLiteral("/storage/avatars/%1.png").arg(otherUserId)}});
        screen = new ChatRoomScreen(conversation, &window);
        screen->setGeometry(window.rect());
        window.show();
        screen->show();
        // Waits for at least one message, so it suits conversations that have some; an empty one
        // would run into the timeout and fail here.
        EXPECT_TRUE(
            waitUntil([&] { return !state(conversationId).messages.isEmpty() && !state(conversationId).isLoading; }));
        return screen;
    }
};

TEST(ChatRoomLive, ATypedMessageIsSentAndTheAnswerPushedByTheServerAppearsWithoutAReload)
{
    DemoRoom demo;
    ChatRoomScreen *screen = demo.open(10, 2, QStringLiteral("小雨"));
    const auto state = [&] { return demo.state(10); };
    FakeBackend &backend = demo.backend;
    screen->inputField()->setFocus();
    // The characters are sent straight to the field as key events carrying text, so this test does
    // not depend on the window being active.
    for (const QChar c : QStringLiteral("今晚见")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(screen->inputField(), &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->inputField(), &enter);
    // Looks the message up afresh each time, because the state is a copy and the id changes once
    // the server has accepted the message.
    const auto sentMine = [&]() -> std::optional<Message> {
        for (const Message &m : state().messages)
            if (m.content == QStringLiteral("今晚见"))
                return m;
        return std::nullopt;
    };
    // The status alone is not enough. The id must also lie below 1,000,000,000,000, the bound by
    // which these tests tell a server id from a provisional one.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Message> m = sentMine();
        return m && m->status == QStringLiteral("sent") && m->id < 1'000'000'000'000;
    })) << "acknowledged under the server's id";
    // Searches just the rows the lazy list has built at the moment, so null can mean that the row
    // is not there yet; callers poll for it.
    const auto drawn = [&](const QString &content) -> const ChatBubble * {
        for (int index : screen->messageList()->liveIndexes())
            if (auto *row = qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index)))
                for (const ChatBubble *bubble : row->bubbles())
                    if (bubble->message().content == content)
                        return bubble;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return drawn(QStringLiteral("今晚见")) != nullptr; }));
    EXPECT_EQ(drawn(QStringLiteral("今晚见"))->message().id, sentMine()->id);

    // Taken once the sent message is drawn and before the answer is awaited. If the answer came by
    // loading the page again, the second count would be higher.
    const qsizetype loads = pageLoads(backend, 10);
    ASSERT_GE(loads, 1) << "the first page came from the server";
    ASSERT_TRUE(waitUntil([&] { return drawn(QStringLiteral("收到～我晚点回你")) != nullptr; }))
        << "the other user's answer comes over the channel";
    EXPECT_EQ(drawn(QStringLiteral("收到～我晚点回你"))->message().senderId, 2);
    EXPECT_EQ(pageLoads(backend, 10), loads) << "no reload";
}

// The picture messages of the demo user that the server stored, by id.
QList<Message> sentPictures(const MessagesState &state)
{
    // Keeps the state's order, newest first, so the picture just sent is the first element. A
    // picture still uploading or failed is left out by its status.
    QList<Message> pictures;
    for (const Message &m : state.messages)
        if (m.messageType == MessageType::image && m.senderId == 1 && m.status == QLatin1String("sent")
            && m.id < 1'000'000'000'000 && m.mediaUrl)
            pictures << m;
    return pictures;
}

// The files put into the backend's storage, oldest first.
QList<RecordedRequest> storedUploads(const FakeBackend &backend)
{
    // Counts what reached the storage. Asking for an upload address is a separate POST to
    // /upload/presign, which the tests count on their own.
    QList<RecordedRequest> stored;
    for (const RecordedRequest &request : backend.requests())
        if (request.method == "PUT" && request.path.startsWith(QLatin1String("/storage/uploads/")))
            stored << request;
    return stored;
}

// The question a pasted picture asks, while it shows.
PictureSendPreview *openPreview(ChatRoomScreen *screen)
{
    // Looks for a visible one, since an answered preview may still exist as a hidden child.
    for (PictureSendPreview *preview : screen->findChildren<PictureSendPreview *>())
        if (preview->isVisible())
            return preview;
    return nullptr;
}

// The context menu of the widget, opened by a right-click through the window; its paste chosen.
void pasteFromContextMenu(QWidget *field)
{
    // A failed ASSERT in this helper leaves the helper, not the calling test, which goes on and
    // fails at its own next check.
    QTest::mouseClick(testing_support::windowOf(field), Qt::RightButton, {},
                      field->mapTo(field->window(), field->rect().center()));
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The popup can be active before its window is exposed; clicking earlier could miss the entry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Found by object name, so the lookup does not depend on the language of the menu.
    QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled()) << "the menu offers the paste";
    // actionGeometry() is in the menu's own coordinates, so the click goes to the menu's window
    // and not to the room's.
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(paste).center());
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

TEST(ChatRoomLive, APictureWithoutTextOnTheClipboardIsSentWhenPastedAndTextWinsBesideIt)
{
    DemoRoom demo;
    ChatRoomScreen *screen = demo.open(10, 2, QStringLiteral("小雨"));
    // Keyboard shortcuts and focus need an active window, and hasFocus() is true only in one.
    demo.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&demo.window));
    ChatInputField *field = screen->inputField();
    testing_support::clickThroughWindow(field);
    ASSERT_TRUE(field->hasFocus());

    struct Paste {
        const char *what;
        QColor colour;
        QString html;
        QString text;
        bool fromMenu;
        bool sendsPicture;
    };
    // All three clips carry a picture. The second adds HTML and still counts as a picture; the
    // third adds plain text, which is then what gets pasted. The second also takes the context
    // menu instead of the shortcut, so both ways in are covered.
    const QList<Paste> pastes{
        {"a screenshot", QColor(0xE6, 0x7E, 0x22), {}, {}, false, true},
        {"a browser's copied picture",
         QColor(0x27, 0xAE, 0x60),
         QStringLiteral("<img src='https://x.example/a.png'>"),
         {},
         true,
         true},
        {"a spreadsheet's cells with their picture",
         QColor(0x8E, 0x44, 0xAD),
         {},
         QStringLiteral("周六 19:00"),
         false,
         false},
    };
    for (const Paste &paste : pastes) {
        SCOPED_TRACE(paste.what);
        field->clear();
        const QList<Message> before = sentPictures(demo.state(10));
        // Counted anew for each case because the backend keeps its request log for the whole test
        // and earlier cases have added to it.
        const qsizetype uploadsBefore = demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size();
        auto *clip = new QMimeData;
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(paste.colour);
        clip->setImageData(picture);
        if (!paste.html.isEmpty())
            clip->setHtml(paste.html);
        if (!paste.text.isEmpty())
            clip->setText(paste.text);
        // The clipboard takes ownership of the data object, so it is not deleted here and must not
        // be touched afterwards.
        QGuiApplication::clipboard()->setMimeData(clip);

        if (paste.fromMenu)
            pasteFromContextMenu(field);
        else
            testing_support::keyThroughWindow(&demo.window, Qt::Key_V, Qt::ControlModifier);

        if (!paste.sendsPicture) {
            EXPECT_EQ(field->toPlainText(), paste.text);
            // Proving that nothing is sent needs a pause: checking at once would pass even if an
            // upload were about to start.
            QTest::qWait(300); // an encoded picture would be on its way by now
            EXPECT_EQ(openPreview(screen), nullptr) << "text asks nothing";
            EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), uploadsBefore);
            EXPECT_EQ(sentPictures(demo.state(10)).size(), before.size());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return openPreview(screen) != nullptr; }));
        testing_support::clickThroughWindow(static_cast<QWidget *>(openPreview(screen)->sendButton()));
        ASSERT_TRUE(waitUntil([&] { return sentPictures(demo.state(10)).size() == before.size() + 1; }));
        EXPECT_TRUE(field->toPlainText().isEmpty()) << "nothing typed into the field";
        // The message counts as sent only after its upload, so the last stored file belongs to
        // this case.
        const QList<RecordedRequest> stored = storedUploads(demo.backend);
        ASSERT_FALSE(stored.isEmpty());
        const QImage uploaded = QImage::fromData(stored.last().body);
        EXPECT_EQ(uploaded.size(), picture.size());
        // (320, 180) is the middle of the 640 x 360 picture. The exact colour can be compared
        // because PNG loses nothing; a JPEG could shift it slightly.
        EXPECT_EQ(uploaded.pixelColor(320, 180), paste.colour);
        EXPECT_TRUE(stored.last().path.endsWith(QLatin1String(".png"))) << stored.last().path.toStdString();

        // The picture's bubble shows the stored copy.
        const Message sent = sentPictures(demo.state(10)).constFirst();
        // Polled because the bubble is rebuilt after the state changes. The address must equal the
        // message's media URL, which shows that the bubble has moved on from the local copy.
        EXPECT_TRUE(waitUntil([&] {
            for (int index : screen->messageList()->liveIndexes())
                if (auto *row = qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index)))
                    for (ChatBubble *bubble : row->bubbles())
                        if (bubble->message().id == sent.id)
                            if (auto *shown = bubble->findChild<NetworkImageView *>(QStringLiteral("bubblePicture")))
                                return shown->url() == QUrl(*sent.mediaUrl) && bubble->isVisibleTo(&demo.window);
            return false;
        }));
    }
}

// Hands over the files it was given, as the gallery would.
class GalleryPicker : public ImagePicker {
public:
    explicit GalleryPicker(QList<PickedFile> files) : _files(std::move(files)) {}
    // Ignores the parent and the limit and hands out the same files on each call, without a
    // dialog.
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override { co_return _files; }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override { co_return std::nullopt; }

private:
    QList<PickedFile> _files;
};

// The picture view named `name` in the bubble of the demo user's newest picture, when it shows.
NetworkImageView *newestPictureView(ChatRoomScreen *screen, const QString &name)
{
    // Stops at the first visible own picture bubble and looks for the view in that one alone. Null
    // therefore also means that the bubble exists but does not hold a view of this name yet, which
    // lets callers wait for a change of stage.
    LazyListView *list = screen->messageList();
    for (int index : list->liveIndexes())
        if (auto *row = qobject_cast<ChatMessageGroupRow *>(list->rowWidget(index)))
            for (ChatBubble *bubble : row->bubbles())
                if (bubble->message().messageType == MessageType::image && bubble->message().senderId == 1
                    && bubble->isVisibleTo(screen->window()))
                    return bubble->findChild<NetworkImageView *>(name);
    return nullptr;
}

// The attachment button clicked through the window, then "从相册选择" in its sheet.
void chooseFromGallery(ChatRoomScreen *screen)
{
    QToolButton *attach = nullptr;
    for (QToolButton *button : screen->findChildren<QToolButton *>())
        if (button->toolTip() == QStringLiteral("图片/视频"))
            attach = button;
    ASSERT_NE(attach, nullptr);
    testing_support::clickThroughWindow(attach);
    QWidget *gallery = nullptr;
    // The sheet is built after the click, so the option is searched for again on each poll.
    // Checking isVisible() keeps a hidden sheet's row from being clicked.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *option : screen->window()->findChildren<QWidget *>(QStringLiteral("plindorOption")))
            for (QLabel *label : option->findChildren<QLabel *>())
                if (label->text() == QStringLiteral("从相册选择") && option->isVisible())
                    gallery = option;
        return gallery != nullptr;
    }));
    testing_support::clickThroughWindow(gallery);
}

TEST(ChatRoomLive, APictureBeingSentShowsItselfUntilTheServersCopyTakesItsPlaceWithoutMovingIt)
{
    // Declared before the room so that it is destroyed after the room's views.
    testing_support::TestImageCache images;
    const QColor orange(0xE6, 0x7E, 0x22);
    const QColor blue(0x29, 0x80, 0xB9);
    DemoRoom demo(std::make_shared<GalleryPicker>(QList<PickedFile>{PickedFile::fromBytes(
        testing_support::encodedImage(QSize(900, 600), "png", orange), std::nullopt, QStringLiteral("橙色.png"))}));
    // The storage holds the upload back, then the copy it serves (blue, to tell it apart) too.
    FakeBackend &backend = demo.backend;
    // The handler already installed is fetched first and wrapped below. The upload is thus still
    // stored as usual, and just its reply is kept back until releaseHeld().
    FakeBackend::Handler store = backend.handlerFor("PUT", QStringLiteral("/storage/uploads/*"));
    ASSERT_TRUE(store);
    backend.route("PUT", QStringLiteral("/storage/uploads/*"),
                  [store](const RecordedRequest &request) { return store(request).held(); });
    // Serves a blue picture where an orange one was uploaded, so a single pixel tells which copy a
    // view is drawing.
    backend.route(
        "GET", QStringLiteral("/storage/uploads/*"),
        FakeReply::text(testing_support::encodedImage(QSize(900, 600), "png", blue), 200, "image/png").held());
    ChatRoomScreen *screen = demo.open(10, 2, QStringLiteral("小雨"));
    // Position and size in window coordinates, which lets views with different parents be
    // compared.
    const auto placeOf = [&demo](QWidget *picture) {
        return QRect(picture->mapTo(&demo.window, QPoint(0, 0)), picture->size());
    };

    chooseFromGallery(screen);

    // Uploading, held back: the bubble shows the picked picture at the size of a sent one.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    NetworkImageView *own = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        own = newestPictureView(screen, QStringLiteral("uploadPicture"));
        return own != nullptr;
    }));
    EXPECT_EQ(demo.state(10).messages.constFirst().status, QStringLiteral("uploading"));
    ASSERT_FALSE(own->image().isNull());
    EXPECT_EQ(own->image().pixelColor(own->image().rect().center()), orange);
    // The side is fixed in both directions although the picture is 900 x 600. A size taken from
    // the loaded picture would make the bubble jump between the stages.
    EXPECT_EQ(own->size(), QSize(ChatBubble::pictureSide, ChatBubble::pictureSide));
    const QRect uploadingPlace = placeOf(own);
    EXPECT_TRUE(demo.window.rect().contains(uploadingPlace));

    // Uploaded, the server's copy on its way: the picked picture stands in where it was.
    backend.releaseHeld();
    NetworkImageView *served = nullptr;
    // Three things together mark the middle stage: the bubble has switched to its final view, the
    // GET is waiting, and the message counts as sent.
    ASSERT_TRUE(waitUntil([&] {
        served = newestPictureView(screen, QStringLiteral("bubblePicture"));
        return served && backend.heldCount() == 1 && sentPictures(demo.state(10)).size() == 1;
    }));
    EXPECT_EQ(served->state(), NetworkImageView::State::Loading);
    auto *standIn = served->findChild<NetworkImageView *>(QStringLiteral("localPicture"));
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->isVisibleTo(&demo.window));
    EXPECT_EQ(standIn->image().pixelColor(standIn->image().rect().center()), orange);
    EXPECT_EQ(placeOf(served), uploadingPlace);

    // The server's copy arrives and takes the place.
    backend.releaseHeld();
    ASSERT_TRUE(testing_support::waitForState(*served, NetworkImageView::State::Loaded));
    EXPECT_EQ(served->image().pixelColor(served->image().rect().center()), blue);
    EXPECT_FALSE(standIn->isVisibleTo(&demo.window));
    EXPECT_EQ(placeOf(served), uploadingPlace);
}

// The bytes as they are stored, decoded as they are, whatever tag they carry.
QImage asStored(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With automatic transformation on, a picture stored on its side with a tag would look upright
    // here. Off, the tests see the pixels as they lie in the file.
    reader.setAutoTransform(false);
    return reader.read();
}

// The notices the window shows.
QStringList shownNotices(QWidget &window)
{
    // Returns what is visible at this moment; a notice that has timed out is missing, so a caller
    // waiting for something else must remember having seen it.
    QStringList texts;
    for (SnackBar *bar : window.findChildren<SnackBar *>())
        if (bar->isVisible())
            texts << bar->text();
    return texts;
}

// Picked together: bytes that are no picture, a camera's full-size photo (as JPEG and as PNG, whose
// decoder cannot read it whole) and a photo taken upright (stored on its side with its orientation
// tag). The first is refused by name before anything goes up; the others are stored reduced into
// 1200 x 1200, upright without a tag.
TEST(ChatRoomLive, PickedPicturesAreReadFirstAndGoReducedAndUprightWhileBytesThatAreNoPictureAreRefused)
{
    // The fixed seed gives the same bytes in each run, so the refusal does not depend on chance.
    QRandomGenerator random(94);
    QByteArray noise(50 * 1024, Qt::Uninitialized);
    // 50 * 1024 is 51,200 bytes, filled as 12,800 values of four bytes. The size must stay a
    // multiple of four, or the last bytes would remain uninitialized.
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    DemoRoom demo(std::make_shared<GalleryPicker>(QList<PickedFile>{
        PickedFile::fromBytes(noise, std::nullopt, QStringLiteral("broken.png")),
        PickedFile::fromBytes(testing_support::cameraJpeg(QSize(8000, 6000), 1), std::nullopt, "camera.jpg"),
        PickedFile::fromBytes(testing_support::cameraPng(QSize(8000, 6000)), std::nullopt, "camera.png"),
        PickedFile::fromBytes(testing_support::cameraJpeg(QSize(1600, 1200), 6), std::nullopt, "upright.jpg")}));
    ChatRoomScreen *screen = demo.open(10, 2, QStringLiteral("小雨"));
    const auto mine = [&demo] { // 小雨 answers some of them meanwhile
        // Binding the reference to a member of the returned state keeps that whole temporary alive
        // until the lambda returns.
        const QList<Message> &messages = demo.state(10).messages;
        return std::count_if(messages.cbegin(), messages.cend(), [](const Message &m) { return m.senderId == 1; });
    };
    const qsizetype mineBefore = mine();

    chooseFromGallery(screen);
    // The notice shows as soon as the file is refused and goes after its few seconds, which reducing the
    // large photos may outlast: it is looked for all along.
    bool refusalShown = false;
    ASSERT_TRUE(waitUntil([&] {
        // Once true it stays true, so the condition can be met by a notice that has gone before
        // the third picture is sent.
        refusalShown = refusalShown || shownNotices(demo.window).contains(QStringLiteral("无法读取该图片：broken.png"));
        return refusalShown && sentPictures(demo.state(10)).size() == 3;
    })) << "the refusal shown: "
        << refusalShown;
    EXPECT_EQ(mine(), mineBefore + 3) << "no message for the refused file";
    for (const Message &message : demo.state(10).messages)
        EXPECT_NE(message.status, QStringLiteral("failed")) << message.id;
    // Three requests for four files: the refused one did not even ask for an upload address.
    EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), 3);

    const QList<RecordedRequest> stored = storedUploads(demo.backend);
    ASSERT_EQ(stored.size(), 3);
    QList<QImage> cameras;
    QImage upright;
    // The uploads may finish in another order than they were picked, so they are told apart by
    // shape. If the upright photo were stored unturned it would be wider than tall, land among the
    // cameras and break the count of two.
    for (const RecordedRequest &request : stored) {
        EXPECT_NE(request.body, noise);
        const QImage picture = asStored(request.body);
        if (picture.width() > picture.height())
            cameras << picture;
        else
            upright = picture;
    }
    ASSERT_EQ(cameras.size(), 2) << "the JPEG and the PNG";
    for (const QImage &camera : std::as_const(cameras)) {
        // 8000 x 6000 fitted into 1200 x 1200 is scaled by 0.15, which gives 1200 x 900.
        EXPECT_EQ(camera.size(), QSize(1200, 900));
        // The two points lie 100 pixels from the left and right edges at half height, far from the
        // border between the red and the blue half, where scaling and JPEG blur the colours.
        EXPECT_TRUE(reddish(camera.pixelColor(100, 450)));
        EXPECT_TRUE(bluish(camera.pixelColor(1100, 450)));
    }
    // 1600 x 1200 turned upright is 1200 x 1600; fitting the height into 1200 scales by 0.75 and
    // gives 900 x 1200.
    EXPECT_EQ(upright.size(), QSize(900, 1200));
    EXPECT_TRUE(reddish(upright.pixelColor(450, 100))) << "turned upright: the red half on top";
    EXPECT_TRUE(bluish(upright.pixelColor(450, 1100)));
}

// A photo another client sent (whatever its file is called on the server) shows in its bubble and
// in the viewer.
void showsInBubbleAndViewer(const QByteArray &photo)
{
    testing_support::TestImageCache images;
    DemoRoom demo;
    // Routed before the room opens, so the first request for the picture already gets this photo.
    demo.backend.route("GET", QStringLiteral("/storage/chat/cos-1.jpg"), FakeReply::text(photo, 200, "image/jpeg"));
    ChatRoomScreen *screen = demo.open(20, 3, QStringLiteral("阿明"));
    NetworkImageView *bubble = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (int index : screen->messageList()->liveIndexes())
            if (auto *row = qobject_cast<ChatMessageGroupRow *>(screen->messageList()->rowWidget(index)))
                for (ChatBubble *shown : row->bubbles())
                    if (shown->message().mediaUrl && shown->message().mediaUrl->endsWith(QLatin1String("cos-1.jpg")))
                        bubble = shown->findChild<NetworkImageView *>(QStringLiteral("bubblePicture"));
        return bubble != nullptr;
    }));
    // Loaded is awaited before the pixels are read, as the image may be empty until then.
    ASSERT_TRUE(testing_support::waitForState(*bubble, NetworkImageView::State::Loaded));
    // Points are given as fractions of the size because the view may decode the photo smaller than
    // it is.
    EXPECT_TRUE(reddish(bubble->image().pixelColor(bubble->image().width() / 4, bubble->image().height() / 2)));

    PostViewer::ImageViewerScreen viewer({bubble->url().toString()}, 0);
    viewer.resize(800, 600);
    viewer.QWidget::show(); // the static show() pushes a route instead
    ZoomableImageView *page = viewer.pageAt(0)->picture();
    ASSERT_TRUE(testing_support::waitForState(*page, NetworkImageView::State::Loaded)) << "not 图片加载失败";
    const QImage shown = page->image();
    // Twice the viewer's width of 800, so the picture must not have been decoded merely to the
    // size of the window.
    EXPECT_GE(shown.width(), 1600) << "sharp enough to zoom into";
    EXPECT_TRUE(reddish(shown.pixelColor(shown.width() / 4, shown.height() / 2)));
    EXPECT_TRUE(bluish(shown.pixelColor(shown.width() * 3 / 4, shown.height() / 2)));
}

// Another client's full-size photo, as JPEG or as PNG: its bubble and the viewer show it.
TEST(ChatRoomLive, AReceivedCameraSizedPictureShowsInItsBubbleAndInTheViewer)
{
    for (const QByteArray &photo :
         {testing_support::cameraJpeg(QSize(8000, 6000), 1), testing_support::cameraPng(QSize(8000, 6000))}) {
        // Both photos run through the same helper, so the trace says which of them a failure
        // belongs to.
        SCOPED_TRACE(photo.startsWith("\x89PNG") ? "PNG" : "JPEG");
        showsInBubbleAndViewer(photo);
    }
}

// A held Ctrl+V (the key repeating) asks once; nothing goes until 发送, Escape sends nothing.
TEST(ChatRoomLive, AHeldPasteAsksOnceAndThePictureGoesOnlyWhenSent)
{
    DemoRoom demo;
    ChatRoomScreen *screen = demo.open(10, 2, QStringLiteral("小雨"));
    demo.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&demo.window));
    testing_support::clickThroughWindow(screen->inputField());
    ASSERT_TRUE(screen->inputField()->hasFocus());
    QImage picture(800, 450, QImage::Format_RGB32);
    picture.fill(QColor(0xE6, 0x7E, 0x22));
    QGuiApplication::clipboard()->setImage(picture);
    const qsizetype uploadsBefore = demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size();
    const qsizetype sentBefore = sentPictures(demo.state(10)).size();
    // Counts rather than finds, because a second question lying over the first is the failure this
    // test looks for.
    const auto previews = [screen] {
        int shown = 0;
        for (PictureSendPreview *preview : screen->findChildren<PictureSendPreview *>())
            shown += preview->isVisible();
        return shown;
    };
    // One real press, four repeats flagged as auto-repeat, then the release: five presses of
    // Ctrl+V reach the window, as from a held key.
    const auto holdCtrlV = [&demo] {
        QTest::sendKeyEvent(QTest::Press, demo.window.windowHandle(), Qt::Key_V, QString(), Qt::ControlModifier);
        for (int repeat = 0; repeat < 4; ++repeat)
            QTest::simulateEvent(demo.window.windowHandle(), true, Qt::Key_V, Qt::ControlModifier, QString(), true);
        QTest::sendKeyEvent(QTest::Release, demo.window.windowHandle(), Qt::Key_V, QString(), Qt::ControlModifier);
        QCoreApplication::processEvents();
    };

    struct Answer {
        const char *what;
        Qt::Key key;
        bool sends;
    };
    // The cancelled round comes first. It must leave both counts as they were, so the values taken
    // before the loop still serve the second round, which adds exactly one.
    for (const Answer &answer :
         {Answer{"Escape cancels", Qt::Key_Escape, false}, Answer{"Enter sends", Qt::Key_Return, true}}) {
        SCOPED_TRACE(answer.what);
        holdCtrlV();
        // A new question must be up before the answer key is sent; the previous round has waited
        // until its own was gone.
        ASSERT_TRUE(waitUntil([&] { return previews() == 1; }));
        PictureSendPreview *preview = openPreview(screen);
        // The thumbnail may arrive after the preview itself, so its pixmap is awaited before the
        // width is measured.
        ASSERT_TRUE(waitUntil([&] { return !preview->pictureView()->pixmap().isNull(); })) << "the picture, small";
        EXPECT_LE(preview->pictureView()->width(), PictureSendPreview::previewBound.width());
        QTest::qWait(300); // a picture sent at once would be on its way by now
        EXPECT_EQ(previews(), 1) << "one question however long the key was held";
        EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), uploadsBefore);
        EXPECT_EQ(sentPictures(demo.state(10)).size(), sentBefore);

        // The key goes to the preview's own window, not to the room's, where Enter and Escape have
        // other meanings.
        QTest::keyClick(preview->windowHandle(), answer.key);
        ASSERT_TRUE(waitUntil([&] { return previews() == 0; }));
        if (!answer.sends) {
            QTest::qWait(300);
            EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), uploadsBefore);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return sentPictures(demo.state(10)).size() == sentBefore + 1; }));
        EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), uploadsBefore + 1);
        // 800 x 450 already fits into 1200 x 1200, so the stored picture keeps its size.
        EXPECT_EQ(QImage::fromData(storedUploads(demo.backend).last().body).size(), picture.size());
    }
}

// Files dragged from a file manager onto the room, on its message field or its messages: no address
// goes in as text, a file that is no picture is refused by name at once, and the picture asks as a
// pasted one does and goes out on 发送 only, reduced as a picked one is.
TEST(ChatRoomLive, FilesDroppedOnTheRoomAreTakenAsPicturesAndAskFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto [photo, broken] = testing_support::droppedPictureFiles(folder);
    ASSERT_FALSE(photo.isEmpty());
    DemoRoom demo;
    ChatRoomScreen *screen = demo.open(10, 2, QStringLiteral("小雨"));
    // Two widgets with drop handling of their own are tried, since a text field would by default
    // insert the address of a dropped file.
    const struct {
        const char *where;
        QWidget *target;
    } targets[] = {{"on the field", screen->inputField()}, {"on the messages", screen->messageList()}};
    for (const auto &target : targets) {
        SCOPED_TRACE(target.where);
        // Taken inside the loop, because each round really sends a picture and raises both counts
        // by one.
        const qsizetype uploadsBefore = demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size();
        const qsizetype sentBefore = sentPictures(demo.state(10)).size();
        // The unreadable file comes first in the list, so the test also shows that it does not
        // stop the good one behind it.
        EXPECT_TRUE(testing_support::dropFilesThroughWindow(target.target, {broken, photo}));
        ASSERT_TRUE(waitUntil([&] { return openPreview(screen) != nullptr; }));
        // Checked without waiting: the refusal has to be on show by the time the question for the
        // other file appears.
        EXPECT_TRUE(shownNotices(demo.window).contains(QStringLiteral("无法读取该图片：broken.png")));
        EXPECT_TRUE(screen->inputField()->toPlainText().isEmpty()) << "no address as text";
        QTest::qWait(300); // a picture sent at once would be on its way by now
        EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), uploadsBefore);
        EXPECT_EQ(sentPictures(demo.state(10)).size(), sentBefore);

        testing_support::clickThroughWindow(static_cast<QWidget *>(openPreview(screen)->sendButton()));
        ASSERT_TRUE(waitUntil([&] { return sentPictures(demo.state(10)).size() == sentBefore + 1; }));
        EXPECT_EQ(demo.backend.requestsTo("POST", QStringLiteral("/upload/presign")).size(), uploadsBefore + 1);
        EXPECT_EQ(QImage::fromData(storedUploads(demo.backend).last().body).size(), QSize(1200, 800));
        // The next round looks for a visible preview, so this one must be gone or it would be
        // taken for the new question.
        ASSERT_TRUE(waitUntil([&] { return openPreview(screen) == nullptr; }));
    }
}

struct Look {
    ThemeMode mode;
    QSize size;
};

class ChatRoomScreenshots : public ::testing::TestWithParam<Look> {};

// The demo chats (plans over three days, pictures, a shared post) and the
// share sheet, in one look and size, for a look by eye.
TEST_P(ChatRoomScreenshots, RoomsAndShareSheet)
{
    testing_support::TestImageCache images;
    // The mode and the look are set before the room is built, so that its widgets are created in
    // the right colours.
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    DemoRoom demo;
    // Part of the file name, for example light_400 or dark_1200, so that the four parameter sets
    // do not overwrite each other's pictures.
    const QString look =
        QStringLiteral("%1_%2")
            .arg(GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"))
            .arg(GetParam().size.width());
    struct Room {
        qint64 id;
        qint64 other;
        const char *name;
    };
    for (const Room &room : {Room{10, 2, "小雨"}, Room{20, 3, "阿明"}, Room{30, 4, "麻薯"}}) {
        demo.open(room.id, room.other, QString::fromUtf8(room.name), GetParam().size);
        QCoreApplication::processEvents();
        // Pictures load asynchronously; a screenshot taken before they settle would show
        // placeholders.
        EXPECT_TRUE(testing_support::picturesSettled(demo.window, 1)) << room.name;
        // An empty result from saveScreenshot counts as a failure. Room 10 in the first look goes
        // to chat/room_10_light_400.png.
        EXPECT_FALSE(
            testing_support::saveScreenshot(demo.window, QStringLiteral("chat/room_%1_%2.png").arg(room.id).arg(look))
                .isEmpty());
    }

    // Awaited before the sheet opens. The conversations notifier and the sheet's resolver work on
    // the same data layer.
    QCoro::Task<> listing = demo.session->container->readNotifier(conversationsProvider).loadConversations();
    await(std::move(listing));
    Post post;
    post.id = 258;
    post.content = QStringLiteral("上海漫展的场贩清单整理好了，需要的朋友评论区自取 #漫展");
    // Starts from the app's own services and replaces the loading of targets, so that it uses this
    // room's data layer.
    PostShareToChatSheet::Services services = PostShareToChatSheet::Services::app();
    DataLayer *layer = &demo.layer;
    services.loadTargets = [layer] {
        PostShareTargetResolver::Sources sources;
        sources.dataLayer = layer;
        sources.getFriends = [] { return FriendService::instance().getFriends(); };
        sources.getMyCommunities = [] { return CommunityApiService::instance().getMy(); };
        // The resolver is a parameter and therefore lives in the coroutine's frame until loading
        // has finished. As a local of the outer lambda it would be destroyed on return, while the
        // task still needed it. The inner lambda captures nothing, so its own end does no harm.
        return [](PostShareTargetResolver resolver) -> QCoro::Task<QList<PostShareTarget>> {
            QCoro::Task<QList<PostShareTarget>> loading = resolver.loadTargets();
            co_return co_await std::move(loading);
        }(PostShareTargetResolver(sources));
    };
    // Started without awaiting, as the test has to go on and work with the sheet while it is open.
    startDetached(PostShareToChatSheet::show(demo.screen, post, services));
    // The tile is part of the condition, so the click below has a target and tileOf() does not
    // return null there.
    ASSERT_TRUE(waitUntil([&] {
        auto *sheet = demo.window.findChild<PostShareToChatSheet *>();
        return sheet && sheet->isLoaded() && sheet->tileOf(QStringLiteral("friend:2"));
    }));
    auto *sheet = demo.window.findChild<PostShareToChatSheet *>();
    QTest::mouseClick(sheet->tileOf(QStringLiteral("friend:2")), Qt::LeftButton, {}, QPoint(30, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(testing_support::picturesSettled(demo.window, 1));
    EXPECT_FALSE(
        testing_support::saveScreenshot(demo.window, QStringLiteral("chat/share_sheet_%1.png").arg(look)).isEmpty());
    // A closed sheet is deleted on a later turn of an event loop this test does not run: hidden is closed.
    BottomSheet *open = BottomSheet::of(sheet);
    QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_TRUE(open->isHidden());
}

// Both modes in a tall and in a wide window, since the room lays itself out differently when it is
// wider than tall.
INSTANTIATE_TEST_SUITE_P(Looks, ChatRoomScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
