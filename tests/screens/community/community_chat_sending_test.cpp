#include "platform/providers/provider_container.h"
#include "platform/ui/forms/growing_text_field.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar.h"
#include "providers/auth/account_scope.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "providers/community_chat/community_chat_rows.h"
#include "screens/community/community_chat_bubble.h"
#include "screens/community/community_chat_composer.h"
#include "screens/community/community_chat_message_list.h"
#include "screens/community/community_chat_screen.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/api/communities/community_api_service.h"
#include "support/await_task.h"
#include "support/client_stores.h"
#include "support/encoded_image.h"
#include "support/fake_backend/demo_community_chat.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/chat/back_to_latest_button.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr qint64 communityId = 1;
constexpr qint64 me = 1;

// Hands out the files queued, one a pick; nothing (a cancel) once they are gone.
class QueuedPicker : public ImagePicker {
public:
    explicit QueuedPicker(QList<PickedFile> files) : _files(std::move(files)) {}
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override { co_return std::exchange(_files, {}); }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override
    {
        if (_files.isEmpty())
            co_return std::nullopt;
        co_return _files.takeFirst();
    }

private:
    QList<PickedFile> _files;
};

// The community chat screen of one user, typed into through its window,
// over its real notifier and services against the in-process backend's
// group chat; the backend's answers to sends can be held, refused or lost,
// and the backend itself can go away and come back. A run of the client
// (its databases and real-time channel) can end and start again on the
// same folder.
class CommunityChatSendingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(backend.start(), 0);
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setToken(QStringLiteral("tok"));
        store = DemoCommunityChat::install(backend, me, [](qint64 id) {
            return QJsonObject{{"id", id}, {"username", QStringLiteral("user%1").arg(id)}};
        });
        store->setPush([this](const QJsonObject &event) {
            if (echoes == Echoes::held)
                heldEchoes << event;
            else if (echoes == Echoes::pushed)
                routes.push(event);
        });
        store->setSender([this](const RecordedRequest &) { return sender; });
        storing = backend.handlerFor("POST", sendPath);
        backend.route("POST", sendPath, [this](const RecordedRequest &request) {
            return answerSend ? answerSend(request) : storing(request);
        });
        window.resize(400, 800);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        startRun();
    }

    void TearDown() override
    {
        backend.releaseHeld();
        closeChat();
        endRun();
        ApiClient::resetForTesting(QString());
    }

    void startRun()
    {
        QDir(dir.path()).mkpath(QStringLiteral("1"));
        stores = std::make_unique<testing_support::ClientStores>(dir.path() + QStringLiteral("/1"), QStringLiteral("1"),
                                                                 backend.webSocket().port(), clock);
        startDetached(stores->channel->connect());
    }

    // The run ends as a quit ends it: the screen first, then the databases and the channel.
    void endRun()
    {
        closeChat();
        stores.reset();
    }

    CommunityChatNotifier::Services services()
    {
        CommunityChatNotifier::Services s;
        s.getChat = [](qint64 id, std::optional<qint64> before) {
            return CommunityApiService::instance().getChat(id, before);
        };
        s.getMessagesAround = [](qint64 id, qint64 target) {
            return CommunityApiService::instance().getMessagesAround(id, target);
        };
        s.getMembers = [](qint64 id) { return CommunityApiService::instance().getMembers(id); };
        s.sendMessage = [](qint64 id, CommunityApiService::ChatMessage message) {
            return CommunityApiService::instance().sendMessage(id, std::move(message));
        };
        s.markRead = [](qint64 id) { return ChatService::instance().markRead(id); };
        s.webSocket = stores->channel.get();
        s.dataLayer = &stores->layer;
        s.currentUser = [] {
            User user;
            user.id = me;
            user.username = QStringLiteral("user1");
            return std::optional<User>(user);
        };
        s.clock = &clock;
        return s;
    }

    CommunityChatScreen &openChat()
    {
        container.emplace(std::vector<ProviderOverride>{
            signedInUserIdProvider.overrideWithValue(std::optional<qint64>(me)),
            communityChatServicesProvider.overrideWith([this](Ref &) { return services(); })});
        container->attachTo(&window);
        screen = new CommunityChatScreen(communityId, QStringLiteral("上海漫展同好会"), std::nullopt, &window);
        window.layout()->addWidget(screen);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return screen->notifier() && !state().isLoading; }));
        return *screen;
    }

    // The chat's steps still running (a late answer to a send) end before
    // the run's stores can go.
    void closeChat()
    {
        const QPointer<CommunityChatNotifier> notifier = screen ? screen->notifier() : nullptr;
        delete screen.data();
        container.reset();
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return notifier.isNull();
        })) << "the chat's last steps ended";
    }

    const CommunityChatState &state() const { return screen->notifier()->state(); }

    // Types the text into the composer and presses Enter, through the window.
    void typeAndEnter(const QString &text)
    {
        QWidget *field = screen->composer()->field();
        if (!field->hasFocus())
            testing_support::clickThroughWindow(field);
        for (const QChar c : text)
            QTest::keyClick(testing_support::windowOf(field), c.toLatin1());
        testing_support::keyThroughWindow(field, Qt::Key_Return);
    }

    // Lets the client's time run a second at a time until `done`.
    bool timePassesUntil(const std::function<bool()> &done, int seconds = 120)
    {
        for (int second = 0; second < seconds; ++second) {
            if (waitUntil(done, 20))
                return true;
            clock.advance(1s);
        }
        return done();
    }

    QList<QJsonObject> rowsWith(const QString &text) const
    {
        QList<QJsonObject> rows;
        for (const QJsonObject &row : state().messages)
            if (row.value("content").toString() == text)
                rows << row;
        return rows;
    }

    QStringList storedTexts(const QStringList &among)
    {
        QStringList texts;
        for (const QJsonObject &row : store->messages(communityId))
            if (among.contains(row.value("content").toString()))
                texts << row.value("content").toString();
        return texts;
    }

    // The row of each text is the server's (no status), each shown once.
    bool shownAsStored(const QStringList &texts) const
    {
        for (const QString &text : texts) {
            const QList<QJsonObject> rows = rowsWith(text);
            if (rows.size() != 1 || rows.first().contains("status"))
                return false;
        }
        return true;
    }

    // The visible 重试 of a failed bubble; none when no bubble in view shows one.
    QPushButton *shownRetry() const
    {
        for (QPushButton *button : screen->messageList()->findChildren<QPushButton *>(QStringLiteral("retryButton")))
            if (button->isVisible())
                return button;
        return nullptr;
    }

    // 发送图片 from the composer's media button, through the window.
    void choosePicture()
    {
        testing_support::clickThroughWindow(screen->composer()->mediaButton());
        QWidget *option = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *shown : window.findChildren<QWidget *>(QStringLiteral("plindorOption")))
                for (QLabel *label : shown->findChildren<QLabel *>())
                    if (label->text() == QStringLiteral("发送图片") && shown->isVisible())
                        option = shown;
            return option != nullptr;
        }));
        testing_support::clickThroughWindow(option);
    }

    QStringList shownNotices()
    {
        QStringList texts;
        for (SnackBar *bar : window.findChildren<SnackBar *>())
            if (bar->isVisible())
                texts << bar->text();
        return texts;
    }

    const QString sendPath = QStringLiteral("/communities/%1/chat/messages").arg(communityId);
    QTemporaryDir dir;
    ManualClock clock;
    FakeBackend backend;
    RealtimeRoutes routes{backend.webSocket()};
    std::shared_ptr<DemoCommunityChat> store;
    FakeBackend::Handler storing;
    std::function<FakeReply(const RecordedRequest &)> answerSend; // unset: stored and answered at once
    enum class Echoes { pushed, held, lost }; // what becomes of the new-message events of stored sends
    Echoes echoes = Echoes::pushed;
    QList<QJsonObject> heldEchoes;
    qint64 sender = me;
    std::unique_ptr<testing_support::ClientStores> stores;
    QWidget window;
    std::optional<ProviderContainer> container;
    QPointer<CommunityChatScreen> screen;
};

// A slow server: each send is answered, and its event pushed, only when the
// test lets it. Every Enter empties the composer and shows its own message
// at once; the five texts go out one after another, never joined, and are
// stored once each, in the order they were typed.
TEST_F(CommunityChatSendingTest, FiveEntersOnASlowServerAreFiveMessagesOfOneTextEach)
{
    answerSend = [this](const RecordedRequest &request) { return storing(request).held(); };
    echoes = Echoes::held;
    CommunityChatScreen &chat = openChat();
    const QStringList texts{"GL-1", "GL-2", "GL-3", "GL-4", "GL-5"};
    for (const QString &text : texts) {
        typeAndEnter(text);
        EXPECT_EQ(chat.composer()->text(), QString()) << "the composer empties at Enter";
        EXPECT_EQ(rowsWith(text).size(), 1) << text.toStdString() << " shows at once";
    }
    int answered = 0;
    while (answered < texts.size() && waitUntil([&] { return backend.heldCount() > 0; })) {
        EXPECT_EQ(backend.heldCount(), 1) << "one send at a time";
        backend.releaseHeld();
        for (const QJsonObject &event : std::exchange(heldEchoes, {}))
            routes.push(event);
        ++answered;
    }
    EXPECT_EQ(answered, texts.size());
    EXPECT_TRUE(waitUntil([&] { return shownAsStored(texts); }));
    EXPECT_EQ(storedTexts(texts), texts) << "stored once each, in order";
}

// The server goes away: what is typed meanwhile shows waiting, never
// failed, under the reconnect banner; when the server is back every waiting
// message goes out by itself, once, in the order typed. The same holds
// when the client was quit during the outage and started again.
TEST_F(CommunityChatSendingTest, MessagesTypedInAnOutageWaitAndGoOutByThemselvesInOrder)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "across a restart" : "in one run");
        const QString tag = restart ? QStringLiteral("R") : QStringLiteral("O");
        const QStringList texts{tag + "-1", tag + "-2", tag + "-3"};
        CommunityChatScreen *chat = &openChat();
        ASSERT_TRUE(waitUntil([&] { return state().connected; }));
        backend.stopListening();
        backend.webSocket().dropConnections();
        ASSERT_TRUE(waitUntil([&] { return !state().connected; }));
        // Whatever still reaches the server meanwhile goes unanswered.
        answerSend = [](const RecordedRequest &) { return FakeReply::dropped(); };
        EXPECT_TRUE(chat->reconnectBanner()->isVisible());
        for (const QString &text : texts)
            typeAndEnter(text);
        // Time runs while the server is away: the sends fail and wait.
        for (int second = 0; second < 40; ++second) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
        for (const QString &text : texts) {
            const QList<QJsonObject> rows = rowsWith(text);
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows.first().value("status"), "sending") << text.toStdString() << " waits";
        }
        EXPECT_EQ(shownRetry(), nullptr) << "none shown failed";
        EXPECT_EQ(storedTexts(texts), QStringList());

        if (restart) {
            endRun();
            startRun();
        }
        answerSend = nullptr;
        ASSERT_TRUE(backend.resumeListening());
        if (restart)
            chat = &openChat();
        EXPECT_TRUE(timePassesUntil([&] { return shownAsStored(texts); }));
        EXPECT_EQ(storedTexts(texts), texts) << "each stored once, in order";
        EXPECT_TRUE(timePassesUntil([&] { return !chat->reconnectBanner()->isVisible(); }));
        closeChat();
    }
}

// The server stored a message but its answer and its event were lost, and
// the next try was refused: the message shows failed with 重试. 重试 sends it
// at once under its own client id, so the server keeps the one copy it has,
// which is shown once.
TEST_F(CommunityChatSendingTest, RetryingAMessageWhoseAnswerWasLostLeavesOneStoredCopy)
{
    int tries = 0;
    answerSend = [&](const RecordedRequest &request) {
        ++tries;
        if (tries == 1) {
            storing(request);
            return FakeReply::dropped();
        }
        if (tries == 2)
            return FakeReply::json(QJsonObject{{"detail", QJsonObject{{"message", "请稍后再试"}, {"retryable", true}}}},
                                   429);
        return storing(request);
    };
    openChat();
    echoes = Echoes::lost;
    typeAndEnter("LOST-1");
    ASSERT_TRUE(timePassesUntil([&] { return shownRetry() != nullptr; }, 30));
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(rowsWith("LOST-1").size(), 1);
    testing_support::clickThroughWindow(shownRetry());
    EXPECT_TRUE(waitUntil([&] { return shownAsStored({"LOST-1"}); })) << "sent again at once";
    EXPECT_EQ(storedTexts({"LOST-1"}), QStringList{"LOST-1"}) << "one stored copy";
    EXPECT_EQ(tries, 3);
}

// The server holds its answer to a message, but the message's event shows
// it stored: the next message goes out at once, not when the held answer
// runs into its time limit (the client's time stands still here).
TEST_F(CommunityChatSendingTest, AMessageShownStoredLetsTheNextOneGoWhileItsAnswerIsHeld)
{
    int sends = 0;
    answerSend = [&](const RecordedRequest &request) {
        const FakeReply stored = storing(request);
        return ++sends == 1 ? stored.held() : stored;
    };
    openChat();
    ASSERT_TRUE(waitUntil([&] { return state().connected; }));
    typeAndEnter("HELD-1");
    ASSERT_TRUE(waitUntil([&] { return shownAsStored({"HELD-1"}); })) << "its event shows it stored";
    ASSERT_EQ(backend.heldCount(), 1) << "its answer is still held";
    typeAndEnter("HELD-2");
    EXPECT_TRUE(waitUntil([&] { return shownAsStored({"HELD-2"}); })) << "the next one went at once";
    EXPECT_EQ(storedTexts({"HELD-1", "HELD-2"}), (QStringList{"HELD-1", "HELD-2"}));
}

// Another member quotes the chat's oldest message. Clicking the quote loads
// the window around it; scrolling down from there pages on until the newest
// message, listing every message once and in order, and a message that
// arrived meanwhile shows at the end, not under the window. 回到最新 shows
// while the view is away from the newest and goes away at the bottom.
TEST_F(CommunityChatSendingTest, ScrollingDownFromAQuoteJumpReachesTheNewestWithNothingMissing)
{
    const qint64 oldest = store->messages(communityId).at(1).value("id").toInteger();
    const auto sendAs = [this](qint64 who, const QString &text, std::optional<qint64> quote) {
        sender = who;
        CommunityApiService::ChatMessage message{
            text, QStringLiteral("text"), std::nullopt, std::nullopt, std::nullopt, quote, std::nullopt};
        ASSERT_TRUE(await(CommunityApiService::instance().sendMessage(communityId, message)).success);
        sender = me;
    };
    sendAs(2, QStringLiteral("还记得第一条吗"), oldest);
    CommunityChatScreen &chat = openChat();
    LazyListView *list = chat.messageList()->list();
    QWidget *quote = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (CommunityChatBubble *bubble : list->findChildren<CommunityChatBubble *>())
            if (bubble->isVisible() && bubble->row().value("quote_message_id").toInteger() == oldest)
                quote = bubble->findChild<QWidget *>(QStringLiteral("quoteBox"));
        return quote && quote->isVisible();
    }));
    testing_support::clickThroughWindow(quote);
    ASSERT_TRUE(waitUntil([&] { return state().hasNewer; })) << "the window around the quoted message";
    EXPECT_TRUE(waitUntil([&] { return chat.messageList()->backToLatest()->isVisible(); }));

    sendAs(3, QStringLiteral("窗口外的新消息"), std::nullopt);
    EXPECT_TRUE(rowsWith(QStringLiteral("窗口外的新消息")).isEmpty()) << "not put under the window";

    for (int turn = 0; turn < 400 && (state().hasNewer || list->scrollOffset() > 0); ++turn) {
        testing_support::wheelThroughWindow(list, -3);
        waitUntil([&] { return !state().isLoadingNewer; });
    }
    EXPECT_FALSE(state().hasNewer) << "the newest page was reached";
    QList<qint64> listed;
    for (const QJsonObject &row : state().messages)
        listed << CommunityChatRows::messageId(row).value_or(-1);
    ASSERT_FALSE(listed.isEmpty());
    QList<qint64> stored;
    for (const QJsonObject &row : store->messages(communityId))
        if (row.value("id").toInteger() >= listed.first())
            stored << row.value("id").toInteger();
    EXPECT_LE(listed.first(), oldest);
    EXPECT_EQ(listed, stored) << "every message from the window's first to the newest, once, in order";
    EXPECT_TRUE(waitUntil([&] { return !chat.messageList()->backToLatest()->isVisible(); }));
}

// Sending while scrolled far up shows what was sent: the view goes to the newest message.
TEST_F(CommunityChatSendingTest, SendingWhileScrolledUpShowsTheNewestMessage)
{
    CommunityChatScreen &chat = openChat();
    LazyListView *list = chat.messageList()->list();
    for (int turn = 0; turn < 50 && list->scrollOffset() <= 1600; ++turn)
        testing_support::wheelThroughWindow(list, 3);
    ASSERT_GT(list->scrollOffset(), 1600);
    EXPECT_TRUE(chat.messageList()->backToLatest()->isVisible());
    typeAndEnter("UP-1");
    EXPECT_TRUE(waitUntil([&] { return list->scrollOffset() == 0; })) << "what was sent shows";
}

// 回到最新 after a jump takes the user to the newest message at once.
TEST_F(CommunityChatSendingTest, BackToLatestLeavesAJumpWindowForTheNewestMessage)
{
    CommunityChatScreen &chat = openChat();
    const qint64 oldest = store->messages(communityId).at(1).value("id").toInteger();
    ASSERT_TRUE(await(chat.notifier()->jumpToMessage(oldest)));
    ASSERT_TRUE(state().hasNewer);
    BackToLatestButton *back = chat.messageList()->backToLatest();
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
    testing_support::clickThroughWindow(back);
    const qint64 newest = store->messages(communityId).last().value("id").toInteger();
    EXPECT_TRUE(waitUntil([&] {
        return !state().hasNewer && CommunityChatRows::messageId(state().messages.last()) == newest
               && chat.messageList()->list()->scrollOffset() == 0;
    }));
    EXPECT_TRUE(waitUntil([&] { return !back->isVisible(); }));
}

// A picked picture is read before anything goes up: bytes that are no picture are refused by name,
// with nothing uploaded or sent; a camera's photo goes up reduced within 1200 px.
TEST_F(CommunityChatSendingTest, APickedPictureIsReadFirstAndGoesReducedWhileBytesThatAreNoPictureAreRefused)
{
    installUploadRoutes(backend);
    CommunityChatScreen &chat = openChat();
    chat.setMediaSource({std::make_shared<QueuedPicker>(QList<PickedFile>{
                             PickedFile::fromBytes(QByteArray(4096, 'q'), std::nullopt, QStringLiteral("broken.png")),
                             PickedFile::fromBytes(testing_support::cameraJpeg(QSize(3000, 2000), 1), std::nullopt,
                                                   QStringLiteral("photo.jpg"))}),
                         nullptr});
    const qsizetype storedBefore = store->messages(communityId).size();
    const auto stored = [this] {
        QList<QByteArray> bodies;
        for (const RecordedRequest &request : backend.requests())
            if (request.method == "PUT" && request.path.startsWith(QLatin1String("/storage/")))
                bodies << request.body;
        return bodies;
    };

    choosePicture();
    ASSERT_TRUE(waitUntil([&] { return shownNotices().contains(QStringLiteral("无法读取该图片：broken.png")); }))
        << shownNotices().join(' ').toStdString();
    EXPECT_TRUE(backend.requestsTo("POST", QStringLiteral("/upload/presign")).isEmpty()) << "nothing uploaded";
    EXPECT_EQ(store->messages(communityId).size(), storedBefore) << "nothing sent";

    choosePicture();
    ASSERT_TRUE(waitUntil([&] { return store->messages(communityId).size() == storedBefore + 1; }));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(QImage::fromData(stored().constFirst()).size(), QSize(1200, 800)) << "within 1200 px";
}

} // namespace
