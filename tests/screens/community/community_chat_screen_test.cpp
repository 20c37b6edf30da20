/*
 * Runs the community chat screen in a window over scripted answers and checks what it shows and
 * what it hands to its services. The base fixture's service callbacks read its fields when they
 * are called, so a test sets rows, members or a held answer first, then opens the screen, and
 * reads the recorded texts afterwards. Opening attaches a provider container to the window,
 * creates the screen and waits for messages and members. Sends stay unanswered until the test or
 * the teardown completes them, so a message can be examined on its way. Two derived fixtures add a
 * navigator for keyboard work and a database for unsent messages.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/growing_text_field.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "providers/auth/account_scope.h"
#include "providers/chat_room_state.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "screens/community/community_chat_bubble.h"
#include "screens/community/community_chat_composer.h"
#include "screens/community/community_chat_member_sheets.h"
#include "screens/community/community_chat_message_list.h"
#include "screens/community/community_chat_screen.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/database/app_database.h"
#include "services/realtime/fake_websocket_client.h"
#include "services/realtime/websocket_service.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/chat/emoji_picker.h"
#include "widgets/chat/message_highlight_wrapper.h"
#include "widgets/chat/rounded_bubble_box.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the chat's mention, reply and online-members steps.
class CommunityChatScreenTestAccess {
public:
    static void insertMention(CommunityChatScreen &chat, const CommunityMember &member)
    {
        return chat._insertMention(member);
    }
    // Hands back the screen's own task without awaiting it; the text and the ids may be checked
    // only after the caller has awaited it.
    static QCoro::Task<> insertMentionFromMessage(CommunityChatScreen &chat, QJsonObject row)
    {
        return chat._insertMentionFromMessage(std::move(row));
    }
    static void setReplyTarget(CommunityChatScreen &chat, std::optional<QJsonObject> target)
    {
        return chat._setReplyTarget(std::move(target));
    }
    static QCoro::Task<> showOnlineMembers(CommunityChatScreen &chat) { return chat._showOnlineMembers(); }
};

namespace {

// The signed-in user's id in the provider override, in currentUser and in the unsent-message
// database. A row whose sender_id is this number is therefore an own message.
constexpr qint64 communityMe = 1;

RawApiResponse success(const QJsonValue &data)
{
    RawApiResponse response;
    response.success = true;
    response.data = data;
    return response;
}

// The id is written twice, on the membership and on the nested user. An empty name is passed on as
// it is, and the screen then shows 用户 with the id, such as 用户12.
QJsonObject member(qint64 userId, const QString &name, bool online, const QString &role = "member")
{
    return {{"user_id", userId},
            {"role", role},
            {"user", QJsonObject{{"id", userId}, {"username", name}, {"is_online", online}}}};
}

// The minute is padded to two digits, so 5 gives 08:05:00Z; keep it within 0 to 59 or the time is
// not valid. The row has no status, type or client id: tests insert those where the case needs
// them.
QJsonObject row(qint64 id, qint64 sender, const QString &content, int minute)
{
    return {{"id", id},
            {"conversation_id", 60},
            {"community_id", 1},
            {"sender_id", sender},
            {"sender", QJsonObject{{"id", sender}, {"username", QStringLiteral("用户%1").arg(sender)}}},
            {"content", content},
            {"created_at", QStringLiteral("2026-12-01T08:%1:00Z").arg(minute, 2, 10, QChar(u'0'))}};
}

// Ids count up from 100, so 60 rows run from 100 to 159. Each third row is the user's own; in
// between come users 3 and 4: row 0 is from 1, row 1 from 3, row 2 from 4. The minute starts again
// at 0 after 60 rows, so a longer conversation would step back in time.
QJsonArray conversation(int rows)
{
    static const char *const lines[] = {"大家好", "周六漫展见", "我带了相机", "几点集合？", "九点地铁站"};
    QJsonArray list;
    for (int i = 0; i < rows; ++i)
        list.append(row(100 + i, i % 3 == 0 ? communityMe : 2 + i % 3, QString::fromUtf8(lines[i % 5]), i % 60));
    return list;
}

// The chat screen of community 1 in a window of its own, over scripted
// answers, an unconnected real-time service and a memory-only cache.
class CommunityChatScreenTest : public ::testing::Test {
protected:
    // First among the members, so it is built before the window and destroyed after it.
    testing_support::TestImageCache images;
    CommunityChatScreenTest()
    {
        window.resize(400, 800);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~CommunityChatScreenTest() override
    {
        // The screen must go while the container is still there. Members are destroyed in reverse
        // order, the container before the window, so leaving the screen to the window's own child
        // cleanup would delete it too late. If its page was already removed, the pointer is null
        // and nothing happens.
        delete screen.data();
        // Carries out deletions asked for with deleteLater, which otherwise wait for an event
        // loop. Several rounds are made because one deletion can ask for another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The callbacks capture the fixture, not copies of its fields. Changing members or rows
    // between two calls therefore changes the next answer, which the reconnection test relies on.
    CommunityChatNotifier::Services services()
    {
        CommunityChatNotifier::Services s;
        s.getChat = [this](qint64, std::optional<qint64>) -> QCoro::Task<RawApiResponse> {
            // With a held answer the load waits for the test, and what the test completes it with
            // is the whole answer: rows, hasMore and chatConversation are not looked at on this
            // path.
            if (chatHeld) {
                auto waiting = chatHeld->wait();
                co_return co_await std::move(waiting);
            }
            QJsonObject answer{{"messages", rows}, {"has_more", hasMore}};
            if (chatConversation)
                answer.insert("conversation", *chatConversation);
            co_return success(answer);
        };
        s.getMembers = [this](qint64) -> QCoro::Task<RawApiResponse> { co_return success(members); };
        s.sendMessage = [this](qint64, CommunityApiService::ChatMessage message) -> QCoro::Task<RawApiResponse> {
            // The text is recorded before the wait, so sent counts requests that were started, not
            // ones that were answered. All sends wait on the same sendHeld.
            sent << message.content;
            auto waiting = sendHeld.wait();
            co_return co_await std::move(waiting);
        };
        s.markRead = [](qint64) -> QCoro::Task<RawApiResponse> { co_return success(QJsonObject()); };
        s.webSocket = &ws;
        s.dataLayer = &layer;
        s.currentUser = [] {
            User user;
            user.id = communityMe;
            user.username = QStringLiteral("demo");
            return std::optional<User>(user);
        };
        return s;
    }

    std::vector<ProviderOverride> overrides()
    {
        return {signedInUserIdProvider.overrideWithValue(std::optional<qint64>(communityMe)),
                communityChatServicesProvider.overrideWith([this](Ref &) { return services(); })};
    }

    // Set rows, members, hasMore and chatConversation before calling this, since the first load
    // happens here. The wait needs both loads to end, so do not use it with chatHeld set: the load
    // would stay open and the wait would fail. The notifier may still be null at first, hence the
    // check for it before its state is read.
    CommunityChatScreen &open(std::optional<QString> name = QStringLiteral("上海漫展同好会"))
    {
        container.emplace(overrides());
        container->attachTo(&window);
        screen = new CommunityChatScreen(1, name, std::nullopt, &window);
        window.layout()->addWidget(screen);
        window.show();
        screen->show();
        EXPECT_TRUE(waitUntil([&] {
            return screen->notifier() && !screen->notifier()->state().isLoading
                   && !screen->notifier()->state().isLoadingMembers;
        }));
        return *screen;
    }

    // Needs an opened screen whose notifier exists. It reads through the notifier at each call, so
    // conditions inside waitUntil see the current state.
    const CommunityChatState &state() const { return screen->notifier()->state(); }

    // A send or a load the test left waiting fails before the chat goes, as a request cut off would.
    void TearDown() override
    {
        sendHeld.complete(RawApiResponse());
        if (chatHeld)
            chatHeld->complete(RawApiResponse());
        // Lets the coroutines resumed above run on while the screen, the container and the
        // services are all still alive; the destructor comes only after this.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // The order of these members matters. The layer takes the clock, and the service takes the
    // clock and the client factory, so each must be declared after what it uses. The window and
    // the container come later still and are destroyed before the services under them.
    ManualClock clock;
    DataLayer layer{clock};
    websocket_testing::FakeWebSocketClientFactory clients;
    // Nothing connects this service until a test calls connect. Its clients then come from the
    // fake factory, and the test plays the server's part by calling their callbacks.
    WebSocketService ws{[this] {
        WebSocketService::Dependencies deps;
        deps.clock = &clock;
        deps.tokenSource = [] { return std::optional<QString>(QStringLiteral("tok")); };
        deps.clientFactory = clients.factory();
        deps.endpoint = QStringLiteral("https://karvo.test/ws");
        deps.recordDiagnostics = false;
        return deps;
    }()};
    QJsonArray rows;
    bool hasMore = false;
    std::optional<QJsonObject> chatConversation; // the group chat's conversation, when the answer names it
    // Four members: 2 and 12 are online, 3 is offline, and 7 comes with nothing but an id. The
    // header therefore counts 2 online, while the mention sheet lists all four. Member 12 has an
    // empty name and 7 has none, which brings out the fallback names and the fallback role.
    QJsonValue members =
        QJsonObject{{"members", QJsonArray{member(2, "阿花", true), member(3, "小李", false),
                                           member(12, "", true, "admin"), QJsonObject{{"user_id", 7}}}}};
    // Null means that the chat is answered at once from the fields above.
    std::shared_ptr<Pending<RawApiResponse>> chatHeld;
    // A test that does not complete this keeps its messages in the state "sending" until the
    // teardown.
    Pending<RawApiResponse> sendHeld;
    QStringList sent;
    QWidget window;
    std::optional<ProviderContainer> container;
    // A guarded pointer, because a page that is left takes its screen with it; the pointer then
    // turns null instead of dangling.
    QPointer<CommunityChatScreen> screen;
};

// ---- Header ----

TEST_F(CommunityChatScreenTest, TheHeaderNamesTheCommunityAndCountsWhoIsOnline)
{
    // The name is given but blank, which must count as no name: both the title and the avatar's
    // initial come from the fallback 社群交流.
    CommunityChatScreen &chat = open(QStringLiteral("  "));
    EXPECT_EQ(chat.titleLabel()->text(), "社群交流");
    EXPECT_EQ(static_cast<AvatarView *>(chat.communityAvatar())->shownInitials(), "社");
    EXPECT_EQ(chat.onlineButton()->text(), "在线 2 人");
    // User 3 is a loaded member who was offline, so this event raises the count from 2 to 3.
    chat.notifier()->applyCommunityPresence({{"community_id", 1}, {"user_id", 3}, {"is_online", true}});
    EXPECT_EQ(chat.onlineButton()->text(), "在线 3 人");
}

// Who is online changes unseen while the connection is down: after the
// reconnection the header shows the server's new count.
TEST_F(CommunityChatScreenTest, TheOnlineCountIsTheServersAgainAfterAReconnection)
{
    CommunityChatScreen &chat = open();
    await(ws.connect());
    // The client exists only once connect has run, so it is fetched after the await.
    websocket_testing::FakeWebSocketClient &client = clients.last();
    client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
    // Loads that go with the first connection must be over before the members change below;
    // otherwise one of them could bring the new count and the reconnection would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return state().connected && !state().isLoadingMembers; }));
    ASSERT_EQ(chat.onlineButton()->text(), "在线 2 人");

    client.callbacks.onConnectionStateChange(realtime::ConnectionState::disconnected);
    ASSERT_TRUE(waitUntil([&] { return !state().connected; }));
    // While the connection is down 2 goes offline, 3 comes online and 5 is new, so 3, 5 and 12
    // make three. No presence event tells the screen, so the new count can come only from asking
    // the server again.
    members = QJsonObject{{"members", QJsonArray{member(2, "阿花", false), member(3, "小李", true),
                                                 member(5, "小王", true), member(12, "", true, "admin")}}};
    client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
    EXPECT_TRUE(waitUntil([&] { return chat.onlineButton()->text() == "在线 3 人"; }))
        << chat.onlineButton()->text().toStdString();
}

TEST_F(CommunityChatScreenTest, TheOnlineSheetListsASnapshotWithRoleLabels)
{
    CommunityChatScreen &chat = open();
    // Started without waiting for its end, because the test has to look at the open sheet and
    // dismiss it itself.
    startDetached(CommunityChatScreenTestAccess::showOnlineMembers(chat));
    BottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<BottomSheet *>()) != nullptr; }));
    auto *list = sheet->findChild<QListWidget *>(QStringLiteral("onlineList"));
    ASSERT_NE(list, nullptr);
    QStringList lines;
    // Labels without text are skipped, which leaves a name and a role for each listed member.
    // Members 3 and 7 are missing because neither is marked online, and 12 shows its fallback
    // name.
    for (QLabel *label : list->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            lines << label->text();
    EXPECT_EQ(lines, (QStringList{"阿花", "成员", "用户12", "管理员"}));
    chat.notifier()->applyCommunityPresence({{"community_id", 1}, {"user_id", 3}, {"is_online", true}});
    EXPECT_EQ(list->count(), 2) << "the open sheet does not follow presence";
    sheet->dismiss();

    // Built directly from an empty list, since the default members always include someone online.
    OnlineMembersSheet none({});
    EXPECT_EQ(none.findChild<QLabel *>(QStringLiteral("noneOnline"))->text(), "暂无在线成员");
}

// ---- Composer ----

TEST_F(CommunityChatScreenTest, InsertionGoesInAtTheSelectionBaseAndCollapsesTheCursor)
{
    struct Case {
        QString text;
        int base;
        QString inserted;
        QString result;
        int cursor;
    };
    // A base of -1 means no known cursor, and the text then goes to the end. Positions count
    // UTF-16 units, not visible characters: 👍 takes two, so "abc" plus 👍 ends at 5 and "a" plus 👍
    // at 3. The joined emoji takes 2 + 1 + 2 = 5, and a cursor at any smaller value would stand
    // inside it.
    const Case cases[] = {
        {"", -1, "😀", "😀", 2},
        {"abc", -1, "👍", "abc👍", 5},
        {"abcdef", 1, "👍", "a👍bcdef", 3},
        {"", 0, QStringLiteral(u"🧑\u200d💻"), QStringLiteral(u"🧑\u200d💻"), 5},
    };
    for (const Case &c : cases) {
        const auto [text, cursor] = CommunityChatComposer::insertedAt(c.text, c.base, c.inserted);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(cursor, c.cursor);
    }

    CommunityChatComposer composer;
    // The emoji goes in before the field has ever had the focus. Taking the focus afterwards must
    // not move the cursor from its place behind the emoji, at 2.
    composer.insertTextAtCursor(QStringLiteral("😂"));
    composer.field()->setFocus();
    EXPECT_EQ(composer.text(), "😂");
    EXPECT_EQ(composer.field()->textCursor().position(), 2);
}

// A text on its way blocks nothing: the next one is taken at once and waits
// in line behind it.
TEST_F(CommunityChatScreenTest, SendingTrimsClearsTheFieldAndBlocksNothing)
{
    CommunityChatScreen &chat = open();
    // Three spaces trim to nothing: no request is started, and the field keeps what was typed.
    chat.composer()->setTextAndCursor(QStringLiteral("   "), 3);
    chat.composer()->sendButton()->click();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(chat.composer()->text(), "   ");

    chat.composer()->setTextAndCursor(QStringLiteral("  周末见  "), 0);
    chat.composer()->sendButton()->click();
    // sendHeld is not completed in this test, so the first message stays on its way through all
    // the checks below. That is what makes the second one a message sent during a running send.
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent.first(), "周末见");
    EXPECT_EQ(chat.composer()->text(), "");
    EXPECT_EQ(state().messages.last().value("status"), "sending");
    EXPECT_TRUE(chat.composer()->mediaButton()->isEnabled());
    EXPECT_TRUE(chat.composer()->emojiButton()->isEnabled());
    EXPECT_TRUE(chat.composer()->sendButton()->isEnabled());

    chat.composer()->setTextAndCursor(QStringLiteral("第二条"), 0);
    chat.composer()->sendButton()->click();
    EXPECT_EQ(chat.composer()->text(), "") << "taken while the first is on its way";
    EXPECT_EQ(state().messages.last().value("content"), "第二条");
    EXPECT_EQ(sent.size(), 1) << "in line behind the first";
}

TEST_F(CommunityChatScreenTest, TheEmojiPanelOpensUnderTheComposerKeepsItsTabAndInsertsWholeEmoji)
{
    CommunityChatScreen &chat = open();
    EXPECT_FALSE(chat.emojiPanel()->isVisible());
    chat.composer()->emojiButton()->click();
    ASSERT_TRUE(chat.emojiPanel()->isVisible());
    EXPECT_EQ(chat.emojiPanel()->height(), 292);
    // The panel starts at or below the composer's lower edge, so opening it covers no part of the
    // text field.
    EXPECT_GE(chat.emojiPanel()->y(), chat.composer()->y() + chat.composer()->height());

    // The last cell of this tab is a flag made of two code points. It has to be one cell; split by
    // code point, the tab would have more cells than 37 and end in half a flag.
    chat.emojiPanel()->tabs().at(5)->click();
    ASSERT_EQ(chat.emojiPanel()->cells().size(), 37);
    EXPECT_EQ(chat.emojiPanel()->cells().last()->text(), "🇨🇳");
    chat.emojiPanel()->tabs().at(2)->click();
    chat.emojiPanel()->cells().at(44)->click(); // the technologist, joined by a zero-width joiner
    EXPECT_EQ(chat.composer()->text(), QStringLiteral(u"🧑\u200d💻"));
    EXPECT_TRUE(chat.emojiPanel()->isVisible());

    chat.composer()->emojiButton()->click();
    EXPECT_FALSE(chat.emojiPanel()->isVisible());
    chat.composer()->emojiButton()->click();
    // The tab chosen last, 2, is still the selected one after the panel was closed and opened
    // again.
    EXPECT_EQ(chat.emojiPanel()->selectedCategory(), 2);
}

// ---- Mentions ----

TEST_F(CommunityChatScreenTest, AFinalAtOpensTheMemberSheetAndTheChosenNameReplacesIt)
{
    CommunityChatScreen &chat = open();
    // The keys go straight to the field, so this test does not depend on the window being active.
    // The "@" is the last character typed, which is what brings up the sheet.
    QTest::keyClicks(chat.composer()->field(), QStringLiteral("hi @"));
    BottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<BottomSheet *>()) != nullptr; }));
    auto *picker = sheet->findChild<MentionPickerSheet *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->shown().size(), 4);
    QStringList roles;
    // The labels follow the order of the members 2, 3, 12 and 7. The last one came without a role
    // and reads 成员 like an ordinary member.
    for (QLabel *role : picker->findChildren<QLabel *>(QStringLiteral("memberRole")))
        roles << role->text();
    EXPECT_EQ(roles, (QStringList{"成员", "成员", "管理员", "成员"})) << "roles read in Chinese";
    // Of the ids 2, 3, 12 and 7 only 12 contains a 1.
    picker->searchField()->setText(QStringLiteral("1"));
    ASSERT_EQ(picker->shown().size(), 1) << "digits match the user id";
    EXPECT_EQ(picker->shown().first().userId, 12);
    picker->searchField()->setText(QStringLiteral("没有这个人"));
    EXPECT_TRUE(picker->noMatch()->isVisibleTo(picker));
    picker->searchField()->setText(QStringLiteral("阿"));
    // Only 阿花 is left after the filter, so row 0 is that member. The signal is emitted directly in
    // place of a mouse click on the row.
    Q_EMIT picker->list()->itemClicked(picker->list()->item(0));
    ASSERT_TRUE(waitUntil([&] { return chat.composer()->text() == "hi @阿花 "; }));
    // The typed "@" is replaced, not doubled: "hi " is 3, "@" 1, the name 2 and the closing space
    // 1, so the cursor stands at 7, ready for the next word.
    EXPECT_EQ(chat.composer()->field()->textCursor().position(), 7);
    EXPECT_EQ(chat.mentionUserIds(), QList<qint64>{2});

    // Deleting the mention by hand keeps the id for the next message.
    chat.composer()->setTextAndCursor(QStringLiteral("算了"), 2);
    chat.composer()->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    // Sending hands the collected ids to the message and empties the list, so the message after
    // this one mentions nobody by accident.
    EXPECT_TRUE(chat.mentionUserIds().isEmpty());
    EXPECT_EQ(state().messages.last().value("mention_user_ids"), QJsonValue(QJsonArray{2}));
}

TEST_F(CommunityChatScreenTest, AMentionAtTheStartAndFromAnAvatarOfSomeoneNotLoaded)
{
    CommunityChatScreen &chat = open();
    chat.composer()->setTextAndCursor(QStringLiteral("你好"), 0);
    // Index 3 is user 7, who has no name. No "@" was typed here, so the whole mention is put in at
    // the cursor, before the text: "@", three characters of name and a space put the cursor at 5.
    CommunityChatScreenTestAccess::insertMention(chat, state().members.at(3));
    EXPECT_EQ(chat.composer()->text(), "@用户7 你好");
    EXPECT_EQ(chat.composer()->field()->textCursor().position(), 5);
    // A member the server sent without a picture: the disc shows the name's initial, nothing is fetched.
    const std::unique_ptr<QWidget> avatar(CommunityChatMembers::avatar("用户7", std::nullopt));
    const auto *view = qobject_cast<const AvatarView *>(avatar.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownInitials(), "用");
    EXPECT_TRUE(view->url().isEmpty());

    chat.composer()->setTextAndCursor(QString(), 0);
    // Neither 40 nor 41 is among the loaded members, so the name has to come from the message
    // itself. Here the id arrives as text and is still taken as 40, and the padded display name is
    // trimmed.
    QJsonObject stranger{{"sender_id", "40"}, {"sender", QJsonObject{{"display_name", "  路人  "}}}};
    await(CommunityChatScreenTestAccess::insertMentionFromMessage(chat, stranger));
    EXPECT_EQ(chat.composer()->text(), "@路人 ");
    // Without any sender data the name falls back to 用户 and the id.
    await(CommunityChatScreenTestAccess::insertMentionFromMessage(chat, QJsonObject{{"sender_id", 41}}));
    EXPECT_EQ(chat.composer()->text(), "@路人 @用户41 ");
    // Ids stay in the order of insertion, and 7 is still there although the text was emptied in
    // between: the list is not derived from the text.
    EXPECT_EQ(chat.mentionUserIds(), (QList<qint64>{7, 40, 41}));
}

TEST_F(CommunityChatScreenTest, TheReplyBarNamesTheQuotedSenderOrYou)
{
    CommunityChatScreen &chat = open();
    CommunityChatScreenTestAccess::setReplyTarget(chat, row(5, communityMe, "我自己的话", 1));
    // isVisibleTo asks whether the bar would show within the chat, whatever the state of the
    // window.
    EXPECT_TRUE(chat.replyBar()->isVisibleTo(&chat));
    EXPECT_EQ(chat.replyLabel()->text(), "回复 你");
    // The digits match the user's own id, but the value is text, so the bar must name 用户2 and not
    // 你. A mention treats such an id differently: there "40" is accepted as a number.
    QJsonObject other = row(6, 2, "别人的话", 2);
    other.insert("sender_id", "1"); // text is never the user's own id
    CommunityChatScreenTestAccess::setReplyTarget(chat, other);
    EXPECT_EQ(chat.replyLabel()->text(), "回复 用户2");
    chat.replyBar()->findChild<QToolButton *>(QStringLiteral("replyClose"))->click();
    EXPECT_FALSE(chat.replyTarget().has_value());
    EXPECT_FALSE(chat.replyBar()->isVisibleTo(&chat));
}

// ---- Keyboard ----

// The chat pushed over a first page, as the client opens it, in an active window.
class CommunityChatKeysTest : public CommunityChatScreenTest {
protected:
    // Leaves a stack of two pages, so depth 2 means that the chat is on top and depth 1 that it
    // was left. The window has to be active, because keys sent through it go to whatever holds the
    // focus.
    CommunityChatScreen &openPushed()
    {
        container.emplace(overrides());
        container->attachTo(&window);
        // Any route name gives the same plain label, which serves both as the first page and, in a
        // later test, as the page put over the chat.
        navigator = new Navigator([](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new QLabel(QStringLiteral("消息")); });
        });
        window.layout()->addWidget(navigator);
        navigator->pushNamed(QStringLiteral("/"));
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return pushChat();
    }

    // The page's builder sets screen, so the wait checks the pointer before using it. Each push
    // builds a new screen; a reference from an earlier push is dead once that page was left and
    // must not be used again.
    CommunityChatScreen &pushChat()
    {
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/chat")}, [this] {
            screen = new CommunityChatScreen(1, QStringLiteral("上海漫展同好会"));
            return screen;
        }));
        EXPECT_TRUE(waitUntil([&] {
            return screen && screen->isVisible() && screen->notifier() && !screen->notifier()->state().isLoading
                   && !screen->notifier()->state().isLoadingMembers;
        }));
        return *screen;
    }

    // Waits for the sheet to be visible, since its search field can take keys only then. The
    // result is null if no sheet came, so tests assert on it before they use it.
    MentionPickerSheet *openPicker() const
    {
        BottomSheet *sheet = nullptr;
        waitUntil([&] {
            sheet = window.findChild<BottomSheet *>();
            return sheet && sheet->isVisible();
        });
        return sheet ? sheet->findChild<MentionPickerSheet *>() : nullptr;
    }

    // Typing goes through the window to the focused widget and not to a named field, so where the
    // text ends up shows who has the keyboard.
    void type(const QString &text) { testing_support::typeThroughWindow(&window, text); }
    void key(Qt::Key key) { testing_support::keyThroughWindow(&window, key); }

    // Set by openPushed, which must run before pushChat. Adding it to the window's layout makes
    // the window its owner.
    Navigator *navigator = nullptr;
};

// The chat opens ready for typing; "@" brings the member sheet with its
// search field ready; ↑ and ↓ mark a member and Enter takes it; the composer
// then has the keyboard again, and after Escape too.
TEST_F(CommunityChatKeysTest, TheMentionSheetIsWorkedByKeysAndHandsTheComposerBack)
{
    CommunityChatScreen &chat = openPushed();
    EXPECT_TRUE(chat.composer()->field()->hasFocus());
    type(QStringLiteral("hi @"));
    MentionPickerSheet *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->searchField()->hasFocus());
    EXPECT_EQ(picker->list()->currentRow(), 0);
    // From row 0, two steps down and one up end on row 1. The members are in the order 2, 3, 12,
    // 7, so Enter takes 小李 with id 3.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(picker->list()->currentRow(), 1);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chat.composer()->text() == QStringLiteral("hi @小李 "); }));
    EXPECT_EQ(chat.mentionUserIds(), QList<qint64>{3});
    EXPECT_TRUE(chat.composer()->field()->hasFocus());
    type(QStringLiteral("好"));
    EXPECT_EQ(chat.composer()->text(), QStringLiteral("hi @小李 好"));

    type(QStringLiteral(" @"));
    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    type(QStringLiteral("阿"));
    EXPECT_EQ(picker->shown().size(), 1) << "typing filters the members";
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<BottomSheet *>() == nullptr; }));
    // Depth 2 shows that the same key press did not go on to the page and leave the chat.
    EXPECT_EQ(navigator->depth(), 2) << "Escape closed the sheet alone";
    EXPECT_TRUE(chat.composer()->field()->hasFocus());
    type(QStringLiteral("x"));
    // The "@" that opened the sheet stays as plain text when nobody is chosen. The 阿 typed
    // meanwhile went to the search field and is not here.
    EXPECT_EQ(chat.composer()->text(), QStringLiteral("hi @小李 好 @x"));
}

// A reply target is a layer: Escape drops it and keeps the text, the next
// Escape leaves. Text and target left by the back arrow are there again at
// the next opening.
TEST_F(CommunityChatKeysTest, EscapeDropsTheReplyTargetFirstAndALeftChatKeepsItsDraft)
{
    CommunityChatScreen &chat = openPushed();
    CommunityChatScreenTestAccess::setReplyTarget(chat, row(6, 2, "别人的话", 2));
    type(QStringLiteral("同意"));
    key(Qt::Key_Escape);
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(chat.replyTarget().has_value());
    EXPECT_FALSE(chat.replyBar()->isVisibleTo(&chat));
    EXPECT_EQ(chat.composer()->text(), QStringLiteral("同意"));
    key(Qt::Key_Escape);
    ASSERT_EQ(navigator->depth(), 1);

    // This is a new screen, so the text must have been kept outside the one that was left. No
    // target is expected here, as the first Escape had already dropped it.
    CommunityChatScreen &again = pushChat();
    EXPECT_EQ(again.composer()->text(), QStringLiteral("同意"));
    EXPECT_TRUE(again.composer()->field()->hasFocus());
    CommunityChatScreenTestAccess::setReplyTarget(again, row(6, 2, "别人的话", 2));
    QToolButton *back = nullptr;
    // The back arrow has no name to look for, so it is found by its property among all tool
    // buttons of the screen.
    for (QToolButton *button : again.findChildren<QToolButton *>())
        if (button->property("backControl").toBool())
            back = button;
    ASSERT_NE(back, nullptr);
    testing_support::clickThroughWindow(back);
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));

    CommunityChatScreen &third = pushChat();
    EXPECT_EQ(third.composer()->text(), QStringLiteral("同意"));
    ASSERT_TRUE(third.replyTarget().has_value());
    EXPECT_EQ(third.replyTarget()->value("id"), QJsonValue(6));
    EXPECT_TRUE(third.replyBar()->isVisibleTo(&third));
}

// The group chat counts as open only while it is the window's top page: a
// page over it closes it (its messages count and alert again), going back
// to it opens it again.
TEST_F(CommunityChatKeysTest, TheGroupChatCountsAsOpenOnlyWhileItIsTheTopPage)
{
    constexpr qint64 groupConversation = 900;
    // Must be set before the chat opens: the id under which the chat counts as open comes from the
    // conversation in the server's answer, here 900, and not from the 60 in the message rows.
    chatConversation = QJsonObject{{"id", groupConversation}};
    openPushed();
    ASSERT_TRUE(waitUntil([] { return ChatRoomState::isOpen(groupConversation); }));

    navigator->pushNamed(QStringLiteral("/user"));
    // Waits for the transition to end as well as for the depth, so that the check below sees the
    // settled state and not a page change half done.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 3 && !navigator->runningTransition(); }));
    EXPECT_FALSE(ChatRoomState::isOpen(groupConversation));

    // Alt with the left arrow goes back one page, first from the page on top to the chat and then
    // from the chat to the first page.
    testing_support::keyThroughWindow(&window, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2 && !navigator->runningTransition(); }));
    EXPECT_TRUE(ChatRoomState::isOpen(groupConversation));

    testing_support::keyThroughWindow(&window, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1 && !navigator->runningTransition(); }));
    EXPECT_TRUE(waitUntil([] { return !ChatRoomState::isOpen(groupConversation); })) << "the chat left";
}

// ---- Message list and bubbles ----

TEST_F(CommunityChatScreenTest, TheListShowsBarsWhileLoadingThenRowsNewestAtTheBottom)
{
    chatHeld = std::make_shared<Pending<RawApiResponse>>();
    rows = conversation(60);
    hasMore = true;
    container.emplace(overrides());
    container->attachTo(&window);
    // Built by hand instead of with open(), which would wait for the very load that chatHeld keeps
    // back. The screen has to be seen in its loading state first.
    screen = new CommunityChatScreen(1, std::nullopt, std::nullopt, &window);
    screen->resize(window.size());
    window.show();
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->notifier() != nullptr; }));
    EXPECT_EQ(screen->messageList()->currentWidget(), screen->messageList()->skeleton());
    // The held answer replaces the fixture's own, so the rows and the flag are given again here.
    chatHeld->complete(success(QJsonObject{{"messages", rows}, {"has_more", true}}));
    ASSERT_TRUE(waitUntil([&] { return !state().isLoading; }));
    LazyListView *list = screen->messageList()->list();
    EXPECT_EQ(screen->messageList()->currentWidget(), list);
    // The row widgets may be built a little after the state has changed, so they are waited for.
    EXPECT_TRUE(waitUntil([&] { return list->rowWidget(0) != nullptr; }));
    EXPECT_LT(list->rowWidgetCount(), 40) << "only the rows in view are built";
    // The list counts from the newest message: 159, the last of the 60, has index 0, and 100, the
    // oldest, has index 59.
    EXPECT_EQ(screen->messageList()->indexOfMessage(159), 0);
    EXPECT_EQ(screen->messageList()->indexOfMessage(100), 59);
}

// A jump to a quoted message flashes its row; a reader who scrolls on before the flash ran out
// binds that row to other messages, which ends the highlight instead of leaving it set, so the
// message does not flash again when it next comes into view.
TEST_F(CommunityChatScreenTest, AFlashCutShortByScrollingAwayEndsTheHighlight)
{
    rows = conversation(60);
    // Message 160 is the newest and in view at the bottom, while the quoted 105 is 55 rows further
    // up. The jump therefore has to glide to a row that was not built yet.
    QJsonObject quoting = row(160, 2, "你说的是这个吗", 59);
    quoting.insert("quote_message_id", 105);
    quoting.insert("quote_preview", QStringLiteral("消息105"));
    rows.append(quoting);
    CommunityChatScreen &chat = open();
    LazyListView *list = chat.messageList()->list();
    ASSERT_TRUE(waitUntil([&] { return chat.messageList()->isMessageLaidOut(160); }));
    QWidget *quote = nullptr;
    // Bubbles keep their quote box hidden when a row has no quote, so the visible one is the one
    // to click.
    for (QWidget *box : chat.findChildren<QWidget *>(QStringLiteral("quoteBox")))
        if (box->isVisible())
            quote = box;
    ASSERT_NE(quote, nullptr);

    testing_support::clickInWindow(quote);
    // Both are needed: the target's row can be laid out while the list is still moving, and a
    // wheel turn during the glide would mix with it.
    ASSERT_TRUE(waitUntil([&] { return !list->isGliding() && chat.messageList()->isMessageLaidOut(105); }));
    ASSERT_EQ(state().highlightedMessageId, 105);
    MessageHighlightWrapper *flashing = nullptr;
    for (MessageHighlightWrapper *wrapper : chat.findChildren<MessageHighlightWrapper *>())
        if (wrapper->isFlashing())
            flashing = wrapper;
    ASSERT_NE(flashing, nullptr);
    flashing->flashAnimation().pause(); // a slow reader's flash still runs when they scroll on

    // Offset 0 is the newest end of the list, so these turns scroll back down. The limit of 100
    // turns ends the loop if the list does not move, and the assertion after it then fails.
    for (int turn = 0; turn < 100 && list->scrollOffset() > 0; ++turn)
        testing_support::wheelThroughWindow(list->viewport(), -3);
    ASSERT_EQ(list->scrollOffset(), 0);
    EXPECT_TRUE(waitUntil([&] { return !state().highlightedMessageId; })) << "the cut-short flash ended the highlight";
}

TEST_F(CommunityChatScreenTest, AnEmptyChatWelcomesAndAClosedHistoryHasNoTopEntry)
{
    CommunityChatScreen &chat = open();
    EXPECT_EQ(chat.messageList()->currentWidget(), chat.messageList()->emptyState());
    // The event is handed to the notifier directly, so the change from the welcome to the list is
    // checked without any waiting.
    chat.notifier()->appendRealtimeMessage({{"event", "new_message"}, {"data", row(1, 2, "第一句", 1)}});
    EXPECT_EQ(chat.messageList()->currentWidget(), chat.messageList()->list());
    EXPECT_EQ(chat.messageList()->list()->liveIndexes(), QList<int>{0}) << "one item per row, no top entry";
}

TEST_F(CommunityChatScreenTest, BubblesDrawEachKindOfRowAsPlainText)
{
    CommunityChatBubble bubble;
    bubble.resize(400, 200);
    // The bubble is never shown in this test, so isVisible would be false for each of its labels;
    // isVisibleTo tells which of them the bubble itself has left on.
    const auto texts = [&] {
        QStringList shown;
        for (QLabel *label : bubble.findChildren<QLabel *>())
            if (!label->text().isEmpty() && label->isVisibleTo(&bubble))
                shown << label->text();
        return shown;
    };
    const auto shows = [&](const QString &name) {
        const QWidget *view = bubble.findChild<QWidget *>(name);
        return view && view->isVisibleTo(&bubble);
    };
    // This row is both recalled and failed. Recalled wins: neither the old text nor the failure
    // and its retry may show.
    QJsonObject recalled = row(1, communityMe, "秘密", 1);
    recalled.insert("is_recalled", true);
    recalled.insert("status", "failed");
    bubble.setRow(recalled, true);
    EXPECT_EQ(texts(), QStringList{"消息已撤回"});

    // The tags must appear as typed, which shows that the label does not read the text as markup.
    // The retry button depends on retryable alone here, since the status stays failed in both
    // steps.
    QJsonObject failed = row(2, communityMe, "<b>没发出去</b>", 2);
    failed.insert("status", "failed");
    failed.insert("retryable", false);
    bubble.setRow(failed, true);
    EXPECT_TRUE(texts().contains("<b>没发出去</b>"));
    EXPECT_TRUE(texts().contains("发送失败"));
    EXPECT_FALSE(shows(QStringLiteral("retryButton")));
    failed.insert("retryable", true);
    bubble.setRow(failed, true);
    EXPECT_TRUE(shows(QStringLiteral("retryButton")));

    // The media address is empty, so the picture is taken from the content, which holds its
    // address.
    QJsonObject picture = row(3, 2, "https://cdn.test/a.jpg", 3);
    picture.insert("message_type", "image");
    picture.insert("media_url", "");
    bubble.setRow(picture, false);
    EXPECT_EQ(bubble.findChild<NetworkImageView *>(QStringLiteral("messageImage"))->url(),
              QUrl("https://cdn.test/a.jpg"));
    // The content is used as a picture only if it is a web address; a file address leaves the view
    // without a URL.
    picture.insert("content", "file:///etc/passwd");
    bubble.setRow(picture, false);
    EXPECT_TRUE(bubble.findChild<NetworkImageView *>(QStringLiteral("messageImage"))->url().isEmpty());

    // The row has no related_id, so nothing follows the number sign.
    QJsonObject post = row(4, 2, "", 4);
    post.insert("message_type", "post");
    bubble.setRow(post, false);
    EXPECT_TRUE(texts().contains("查看帖子 #"));

    QJsonObject quoted = row(5, 2, "回答", 5);
    quoted.insert("quote_message_id", 4);
    bubble.setRow(quoted, false);
    EXPECT_FALSE(shows(QStringLiteral("quoteBox"))) << "no preview, no quote box";
    quoted.insert("quote_preview", "原话");
    bubble.setRow(quoted, false);
    EXPECT_TRUE(shows(QStringLiteral("quoteBox")));

    // The expected time is worked out in the zone of the machine running the test: 09:05 UTC is
    // 17:05 at UTC+8. A time that cannot be read, or none at all, gives an empty text instead of a
    // made-up one.
    const QDateTime nine = QDateTime(QDate(2024, 5, 1), QTime(9, 5), Qt::UTC);
    EXPECT_EQ(CommunityChatBubble::formatTime(QStringLiteral("2024-05-01T09:05:00Z")),
              nine.toLocalTime().toString("HH:mm"));
    EXPECT_EQ(CommunityChatBubble::formatTime(QStringLiteral("昨天")), "");
    EXPECT_EQ(CommunityChatBubble::formatTime(QJsonValue()), "");
    EXPECT_EQ(CommunityChatBubble::senderName(QJsonObject{{"sender_name", " "}}), "用户");
}

// What a bubble shows, one line per visible view, in a stable order.
QStringList shownViews(QWidget &bubble)
{
    QStringList shown;
    for (QWidget *view : bubble.findChildren<QWidget *>()) {
        // Hidden views are left out, since a bubble used again may keep views that a new one never
        // had to build.
        if (!view->isVisibleTo(&bubble))
            continue;
        // Each kind is written with the properties that could be left over from an earlier row:
        // text, colours, font, corners, address and height. Other views count by object name, and
        // those without a name are passed over as mere containers.
        if (auto *label = qobject_cast<QLabel *>(view))
            shown << QStringLiteral("label %1 %2 %3 %4")
                         .arg(label->text(), label->palette().color(QPalette::WindowText).name(QColor::HexArgb))
                         .arg(label->font().pixelSize())
                         .arg(label->font().italic());
        else if (auto *box = dynamic_cast<RoundedBubbleBox *>(view))
            shown << QStringLiteral("box %1 %2 %3")
                         .arg(box->colour().name(QColor::HexArgb))
                         .arg(box->radii().bottomLeft)
                         .arg(box->radii().bottomRight);
        else if (auto *image = qobject_cast<NetworkImageView *>(view))
            shown << QStringLiteral("image %1 %2 %3")
                         .arg(view->objectName(), image->url().toString())
                         .arg(view->height());
        else if (!view->objectName().isEmpty())
            shown << view->objectName();
    }
    // A reused bubble and a new one can create their views in a different order, so the lines are
    // sorted before they are compared.
    shown.sort();
    return shown;
}

TEST_F(CommunityChatScreenTest, ARecycledBubbleKeepsItsViewsAndShowsOnlyTheNewRow)
{
    QJsonObject quoted = row(2, communityMe, "好的", 2);
    quoted.insert("quote_message_id", 1);
    quoted.insert("quote_preview", "几点集合？");
    QJsonObject notice = row(3, 0, "阿花 加入了社群", 3);
    notice.insert("message_type", "system");
    QJsonObject post = row(4, communityMe, "", 4);
    post.insert("message_type", "post");
    post.insert("related_id", 77);
    QJsonObject video = row(5, 3, "https://cdn.test/v.mp4", 5);
    video.insert("message_type", "video");
    QJsonObject failed = row(6, communityMe, "没发出去", 6);
    failed.insert("status", "failed");
    failed.insert("retryable", true);
    QJsonObject recalled = row(7, communityMe, "秘密", 7);
    recalled.insert("is_recalled", true);
    QJsonObject picture = row(8, 2, "https://cdn.test/a.jpg", 8);
    picture.insert("message_type", "image");
    // Neighbouring rows differ in kind, and many in side, so each step has something from the row
    // before to clear away. The last is plain text again, after a picture.
    const std::pair<QJsonObject, bool> rows[] = {
        {row(1, 2, "大家好", 1), false},
        {quoted, true},
        {notice, false},
        {post, true},
        {video, false},
        {failed, true},
        {recalled, true},
        {picture, false},
        {row(9, 3, "最后一句", 9), false},
    };

    CommunityChatBubble reused;
    reused.setRow(rows[0].first, rows[0].second);
    // Turns null if the label is ever deleted, so the comparison at the end fails should the
    // bubble rebuild its text view.
    const QPointer<QLabel> text = reused.findChild<QLabel *>(QStringLiteral("bubbleText"));
    ASSERT_TRUE(text);
    for (const auto &[message, mine] : rows) {
        SCOPED_TRACE(message.value("id").toInt());
        reused.setRow(message, mine);
        // A bubble that has held no other row is the standard for what the reused one must look
        // like.
        CommunityChatBubble fresh;
        fresh.setRow(message, mine);
        EXPECT_EQ(shownViews(reused), shownViews(fresh));
        EXPECT_EQ(reused.heightForWidth(400), fresh.heightForWidth(400)) << "no hidden view or gap takes room";
    }
    EXPECT_EQ(reused.findChild<QLabel *>(QStringLiteral("bubbleText")), text.data())
        << "the text view is refilled, not built again";
}

// The chat over the signed-in user's own database, where the rows sent
// from this device and not confirmed outlive the session that sent them.
class CommunityChatScreenUnsentTest : public CommunityChatScreenTest {
protected:
    // The database is open for user 1 before any test body runs, so rows can be kept in it before
    // the chat is opened.
    void SetUp() override
    {
        layer.setLocalDbService(localDb);
        await(localDb.init(QString::number(communityMe)));
    }
    void TearDown() override
    {
        // The base teardown goes first: it fails the sends still waiting and lets their work
        // finish while the database is open. Only then is the identity reset.
        CommunityChatScreenTest::TearDown();
        await(localDb.resetIdentity());
    }
    // Asks the layer anew at each call, so it shows what is kept for community 1 at that moment
    // and not what the screen has loaded.
    QStringList keptClientIds()
    {
        QStringList ids;
        for (const QJsonObject &r : await(layer.loadUnsentCommunityRows(1)))
            ids << r.value("client_msg_id").toString();
        return ids;
    }

    // Declared before the service, so the folder outlives the database files in it.
    QTemporaryDir dir;
    LocalDbService localDb{
        layer,
        [this](const QString &id) { return std::shared_ptr<AppDatabase>(AppDatabase::forUser(id, dir.path(), clock)); },
        [](const QString &) {}, clock};
};

// A message an earlier session saw refused shows failed; its retry, clicked
// in the window, sends it once under its own client id, and once the server
// holds it, it is no longer kept, so no later opening offers it again.
TEST_F(CommunityChatScreenUnsentTest, RetryingARowLeftByAnEarlierSessionSendsItUnderItsOwnClientId)
{
    // The row is kept in the database before the chat opens, as if an earlier session had left it.
    // The scripted answer holds no messages, so the one row shown later can come only from there.
    QJsonObject left = row(5000, communityMe, "上次没发出", 30);
    left.insert("client_msg_id", "community_1_5000000");
    left.insert("status", "failed");
    left.insert("retryable", true);
    await(layer.keepUnsentCommunityRow(1, left));
    CommunityChatScreen &chat = open();
    ASSERT_EQ(state().messages.size(), 1);
    ASSERT_EQ(state().messages.first().value("status"), QJsonValue("failed"));

    QPushButton *retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        retry = chat.findChild<QPushButton *>(QStringLiteral("retryButton"));
        return retry && retry->isVisible();
    }));
    testing_support::clickThroughWindow(retry);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent, QStringList{"上次没发出"});
    // The request is still unanswered at this point. Dropping the row already would lose the
    // message if the answer never came.
    EXPECT_EQ(keptClientIds(), QStringList{"community_1_5000000"}) << "the same message, kept until stored";

    // The server gives the message its own id, 900 instead of 5000, but returns the same client
    // id, which is what ties the answer to the kept row.
    QJsonObject stored = row(900, communityMe, "上次没发出", 40);
    stored.insert("client_msg_id", "community_1_5000000");
    sendHeld.complete(success(QJsonObject{{"message", stored}}));
    ASSERT_TRUE(waitUntil([&] { return keptClientIds().isEmpty(); }));
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(CommunityChatScreenTest, ABubbleIsMeasuredAtTheWidthItIsAskedFor)
{
    // The list measures a row before the row has its width: a long text wraps
    // into more lines in a narrow list than in a wide one.
    CommunityChatBubble bubble;
    bubble.setRow(row(1, 2, QStringLiteral("周六漫展二号门集合，记得带充电宝和相机，九点地铁站见。").repeated(3), 1),
                  false);
    const int wide = bubble.heightForWidth(1200);
    const int narrow = bubble.heightForWidth(300);
    EXPECT_LT(wide, narrow);
    // Asking for the first width again must give the first height: the measurement at 300 in
    // between may not stick.
    EXPECT_EQ(bubble.heightForWidth(1200), wide);
}

TEST_F(CommunityChatScreenTest, BubblesTakeThePanesWidthBeforeTheyWrap)
{
    const QString longText = QStringLiteral("周六漫展二号门集合，记得带充电宝和相机，九点地铁站见。").repeated(4);
    rows = QJsonArray{row(1, 2, longText, 1), row(2, 3, QStringLiteral("好的，周六见"), 2)};
    // The window gets its width before the chat opens, so the bubbles are laid out in the wide
    // pane from the start.
    window.resize(940, 800);
    CommunityChatScreen &chat = open();
    QCoreApplication::processEvents();
    LazyListView *list = chat.messageList()->findChild<LazyListView *>();
    ASSERT_NE(list, nullptr);
    QList<QLabel *> texts;
    // Index 1 is the older message, the long one, and index 0 the short one, so texts[0] is the
    // long text.
    for (int index : {1, 0})
        texts << list->rowWidget(index)->findChild<QLabel *>(QStringLiteral("bubbleText"));
    ASSERT_TRUE(texts[0] && texts[1]);
    const int paneWidth = list->viewport()->width();
    QWidget *longBubble = texts[0]->parentWidget();
    // The bubble may take 72 percent of the pane. In a pane 900 wide the accepted widths run from
    // 630 to 649, the last pixel being left for rounding.
    EXPECT_GE(longBubble->width(), int(paneWidth * 0.7)) << "a long text fills the bubble's share of the pane";
    EXPECT_LE(longBubble->width(), int(paneWidth * 0.72) + 1);
    const int line = texts[1]->fontMetrics().lineSpacing();
    // A label lower than two line spacings holds one line. By the same measure the long text below
    // may take up to four.
    EXPECT_LT(texts[1]->height(), 2 * line) << "a short text stays on one line";
    EXPECT_LT(texts[0]->height(), 5 * line) << "the long text wraps at the bubble's width, not at a narrow guess";
}

TEST_F(CommunityChatScreenTest, TheMessageMenuOffersWhatFitsTheRow)
{
    struct Case {
        QJsonObject row;
        bool mine;
        QStringList values;
    };
    // A row without a type counts as text. Copy is offered for text only, recall for own messages
    // only, and a system notice, a recalled row or a failed one has no menu, even if it is the
    // user's own. The order of the entries is compared too.
    const Case cases[] = {
        {{{"message_type", "text"}}, true, {"reply", "copy", "recall"}},
        {{{"content", "无类型即文字"}}, false, {"reply", "copy"}},
        {{{"message_type", "image"}}, true, {"reply", "recall"}},
        {{{"message_type", "post"}}, false, {"reply"}},
        {{{"message_type", "system"}}, false, {}},
        {{{"is_recalled", true}}, true, {}},
        {{{"status", "failed"}}, true, {}},
    };
    for (const Case &c : cases) {
        QStringList values;
        for (const auto &option : CommunityChatScreen::messageMenuOptions(c.row, c.mine))
            values << option.first;
        EXPECT_EQ(values, c.values);
    }
}

// ---- Look ----

TEST_F(CommunityChatScreenTest, Screenshots)
{
    rows = conversation(30);
    // Both extra rows carry minute 59, later than the thirty before them, which end at minute 29.
    // They stand at the bottom and are in the picture with their quote box and retry button.
    QJsonObject quoted = row(200, 2, "九点半，提前半小时排队就好", 59);
    quoted.insert("quote_message_id", 103);
    quoted.insert("quote_preview", "几点集合？");
    rows.append(quoted);
    QJsonObject failed = row(201, communityMe, "网络不好没发出去", 59);
    failed.insert("status", "failed");
    failed.insert("retryable", true);
    rows.append(failed);
    hasMore = true;
    CommunityChatScreen &chat = open();
    chat.composer()->setTextAndCursor(QStringLiteral("大家周六见！"), 6);
    // The chat is opened once and the theme and size change under it, so the pictures also show
    // whether an open screen takes on the new colours.
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppColors::syncThemeMode(mode);
        installAppLook();
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            const QString file = QStringLiteral("screens/community_chat_%1_%2.png")
                                     .arg(mode == ThemeMode::Dark ? "dark" : "light")
                                     .arg(size.width());
            EXPECT_FALSE(testing_support::saveScreenshot(window, file, size).isEmpty());
        }
    }
    // No fatal assertion stands in this test, so this is reached even after a failed save, and
    // later tests start in light mode.
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
}

} // namespace

namespace {

// A failed own message shows its whole text, on as many lines as it takes,
// with its reason and 重试 side by side under it (not spread to the bubble's
// edges), in the narrow and the wide window.
TEST_F(CommunityChatScreenUnsentTest, AFailedBubbleShowsItsWholeTextWithItsReasonAndRetryTogether)
{
    // The first text is narrower than the line with the reason and the button, the second is
    // longer, so the bubble's width is set once by the footer and once by the text.
    const QStringList texts{"grp-failed-A", "grp-failed-B: a longer text than its reason and 重试 take"};
    for (int i = 0; i < texts.size(); ++i) {
        QJsonObject failed = row(5000 + i, communityMe, texts.at(i), 30 + i);
        failed.insert("client_msg_id", QStringLiteral("community_1_%1").arg(5000000 + i));
        failed.insert("status", "failed");
        failed.insert("failure_message", "发送失败，请重试");
        failed.insert("retryable", true);
        // The rows differ in id, client id and minute, so both are kept and neither replaces the
        // other.
        await(layer.keepUnsentCommunityRow(1, failed));
    }
    CommunityChatScreen &chat = open();
    // One open chat goes through all four pairs of width and text, so the second half also covers
    // shrinking from 1280 back to 400.
    for (const auto &[width, content] : {std::pair{400, texts.at(0)}, std::pair{1280, texts.at(0)},
                                         std::pair{400, texts.at(1)}, std::pair{1280, texts.at(1)}}) {
        SCOPED_TRACE(width);
        SCOPED_TRACE(content.toStdString());
        window.resize(width, 800);
        // Both pointers start from null for each pair, so a view found at the previous width is
        // not mistaken for this one's.
        QLabel *text = nullptr;
        QPushButton *retry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The bubble is found by its row's content, and hidden ones are passed over, since a
            // bubble out of use may still hold an old row.
            for (CommunityChatBubble *bubble : chat.findChildren<CommunityChatBubble *>())
                if (bubble->isVisible() && bubble->row().value("content") == content) {
                    text = bubble->findChild<QLabel *>(QStringLiteral("bubbleText"));
                    retry = bubble->findChild<QPushButton *>(QStringLiteral("retryButton"));
                }
            return text && retry && retry->isVisible();
        }));
        // Gives the layout a turn to follow the new window width before heights and positions are
        // read.
        QCoreApplication::processEvents();
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of it shown";
        QLabel *reason = nullptr;
        // The reason is looked for among the children of the button's own parent, so it is found
        // only if the two share a container and their x values can be compared.
        for (QLabel *label : retry->parentWidget()->findChildren<QLabel *>())
            if (label->text() == "发送失败，请重试")
                reason = label;
        ASSERT_NE(reason, nullptr);
        // Measures to the end of the written text, not of the label, which may be stretched wider.
        // With the label at x = 10 and a text 120 wide the reason ends at 130, and the button may
        // start at 142 at the latest.
        const int reasonEnds = reason->x() + reason->fontMetrics().horizontalAdvance(reason->text());
        EXPECT_LE(retry->x() - reasonEnds, 12) << "重试 beside its reason";
    }
}

} // namespace
