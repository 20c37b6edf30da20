/*
 * Checks how a conversation's list is put together from the cached page, the database, server
 * pages and channel events, and how a message typed here reaches the server. Loading tests script
 * pages, open the notifier and compare ids, which are listed newest first. Sending tests follow
 * one client message id from the optimistic bubble through hand-off, refusal and acknowledgement
 * to the stored row under the server's id. The last group covers what survives a restart, a new
 * session or a block, and when arriving messages are marked read. Timers move only when a test
 * advances the manual clock.
 */
#include "messages_fixture.h"

#include "platform/providers/provider_container.h"
#include "platform/system/picked_file.h"
#include "providers/blocking/block_cleanup_hooks.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/home/home_data_reset.h"
#include "providers/messages/cached_message_payload.h"
#include "support/fake_backend/fake_records.h"
#include "support/session_container.h"

#include <QRegularExpression>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the notifier's reader of an upload answer and its request ids.
class MessagesNotifierTestAccess {
public:
    static std::optional<QString> extractUrl(const QJsonValue &data) { return MessagesNotifier::_extractUrl(data); }
    static QString generateRequestId(qint64 nowMs) { return MessagesNotifier::_generateRequestId(nowMs); }
};

namespace messages_testing {
namespace {

// Takes its arguments by value, so they live in the coroutine's own frame and do not depend on the
// lambda that started it.
QCoro::Task<NamedPicture> readyNow(QByteArray bytes, QString name)
{
    co_return NamedPicture{std::move(bytes), std::move(name)};
}

// A file made ready at once: these bytes under this name.
MessagesNotifier::MediaPreparation ready(const QByteArray &bytes, const QString &name)
{
    // A plain lambda, not a coroutine: it copies its captures into readyNow and returns the task,
    // so it can be called again for a second upload.
    return [bytes, name] { return readyNow(bytes, name); };
}

QCoro::Task<NamedPicture> unreadable()
{
    throw PickedFileReadError("PickedFileReadError: the file cannot be read");
    // Not reached, but co_return is what makes this function a coroutine. Without it the error
    // would leave at the call instead of being kept in the task and thrown where the task is
    // awaited.
    co_return NamedPicture{};
}

// Each case gives a raw cached value and the message count and flag expected from it. A flag that
// is not a boolean is passed over for the next spelling, and without any flag a full page of 50
// counts as having more. Input that cannot be read gives an empty page with nothing to follow, not
// an error.
TEST(CachedMessagePayload, ReadsBothPageShapesAndTheirHasMoreFlags)
{
    const auto list = [](int count) { return QJsonValue(serverMessages(1, count)); };
    struct Case {
        const char *name;
        QJsonValue raw;
        qsizetype messages;
        bool hasMore;
    };
    const Case cases[] = {
        // A plain list is a warm-up or preload slice: older history may follow it.
        {"plain list of 1", list(1), 1, true},
        {"plain list of 50", list(50), 50, true},
        {"object, has_more false, 80 messages", QJsonObject{{"messages", list(80)}, {"has_more", false}}, 80, false},
        {"camel-case flag", QJsonObject{{"messages", list(2)}, {"hasMore", true}}, 2, true},
        {"flag of another type: has_more_before",
         QJsonObject{{"messages", list(2)}, {"has_more", "yes"}, {"has_more_before", true}}, 2, true},
        {"no flag: a full page", QJsonObject{{"messages", list(50)}}, 50, true},
        {"messages not a list", QJsonObject{{"messages", "x"}, {"has_more", true}}, 0, true},
        {"JSON text", QString::fromUtf8(QJsonDocument(serverMessages(1, 3)).toJson()), 3, true},
        {"text that is no JSON", QStringLiteral("{oops"), 0, false},
        {"a number", 42, 0, false},
    };
    for (const Case &c : cases) {
        const CachedMessagePayload::Payload payload = CachedMessagePayload::_cachedMessagePayload(c.raw);
        EXPECT_EQ(payload.messages.size(), c.messages) << c.name;
        EXPECT_EQ(payload.hasMore, c.hasMore) << c.name;
    }
    // The list becomes message 1, a broken object, message 2 and the number 7. Two of the four
    // survive, so an unreadable entry is skipped and does not end the reading.
    QJsonArray mixed = serverMessages(1, 2);
    mixed.insert(1, QJsonObject{{"content", 5}}); // a content of another type cannot be read
    mixed.append(7);
    EXPECT_EQ(CachedMessagePayload::messagesFrom(mixed).size(), 2);
}

TEST(MessagesNotifierStatics, UploadAddressAndRequestIds)
{
    struct Case {
        const char *name;
        QJsonValue data;
        std::optional<QString> url;
    };
    // An object is searched for several keys, with url ahead of media_url, while a bare text is
    // taken as the address itself. No address gives nullopt, which the upload path has to treat as
    // a failure even when the server reported success.
    const Case cases[] = {
        {"only image_url", QJsonObject{{"image_url", "https://cdn/a.jpg"}}, QStringLiteral("https://cdn/a.jpg")},
        {"url wins", QJsonObject{{"media_url", "m"}, {"url", "u"}}, QStringLiteral("u")},
        {"plain text answer", QStringLiteral("https://cdn/b.jpg"), QStringLiteral("https://cdn/b.jpg")},
        {"object without an address", QJsonObject{{"size", 3}}, std::nullopt},
        {"nothing", QJsonValue(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessagesNotifierTestAccess::extractUrl(c.data), c.url) << c.name;

    // Thirteen digits of milliseconds, then five and four hex digits.
    const QRegularExpression shape(QStringLiteral("^\\d{13}-[0-9a-f]{5}-[0-9a-f]{4}$"));
    QSet<QString> seen;
    // Every call gets the same millisecond, so only the random parts can tell the ids apart. More
    // than 190 different ones out of 200 leaves room for a chance repeat.
    for (int i = 0; i < 200; ++i) {
        const QString id = MessagesNotifierTestAccess::generateRequestId(1'765'000'000'000);
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 190) << "the random parts differ";
}

// No cache, no stored rows and an unscripted server page. The load still has to end, after asking
// for page 1 exactly once.
TEST_F(MessagesNotifierTest, EmptyEverywhereEndsEmptyAndNotLoading)
{
    opened();
    EXPECT_TRUE(state().messages.isEmpty());
    EXPECT_FALSE(state().isLoading);
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(pagesAsked, QList<int>{1});
}

TEST_F(MessagesNotifierTest, ShowsThePrefetchedPageFirstThenTheServersKeepingPendingLocalMessages)
{
    // Minute 300 is 13:00, later than the other messages, so the pending one belongs at the top of
    // the list.
    Message local = Message::fromJson(serverMessage(1'800'000'000'000, me, "还在路上", 300, "cm-9"));
    local.status = QStringLiteral("sending");
    QJsonArray prefetched = serverMessages(100, 2);
    prefetched.append(local.toJson());
    await(layer.write(CacheKeys::msgWarmup(conversationId), QJsonObject{{"messages", prefetched}, {"has_more", true}}));
    // The server's page holds 101 to 104 and the prefetched one 100 and 101. Message 101 is in
    // both at the same minute and must be listed once.
    pages.insert(1, success(QJsonObject{{"messages", serverMessages(101, 4, 1)}, {"has_more", false}}));

    MessagesNotifier &n = make();
    QList<QList<qint64>> shown;
    // The prefetched list is soon replaced by the merged one, so each distinct non-empty list is
    // recorded as it appears instead of being looked for afterwards.
    QObject::connect(&n, &StateNotifierBase::stateChanged, [&] {
        if (!ids().isEmpty() && (shown.isEmpty() || shown.last() != ids()))
            shown << ids();
    });
    n.init(me, peer);
    // Not loading alone would not prove that the server's page is in. Message 104 comes from that
    // page only.
    ASSERT_TRUE(waitUntil([&] { return !state().isLoading && ids().contains(104); }));
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first(), (QList<qint64>{local.id, 101, 100})) << "the prefetched page first, newest first";
    EXPECT_EQ(ids(), (QList<qint64>{local.id, 104, 103, 102, 101, 100}))
        << "the server's page joins the prefetched one and the pending message";
    EXPECT_TRUE(state().hasMore) << "the list reaches past the server's page";
    EXPECT_EQ(afterIdsAsked, QList<qint64>{104}) << "then catches up after the newest server message";
    EXPECT_EQ(storedIds(), (QList<qint64>{100, 101, 102, 103, 104, local.id}));

    // Reopened later from the database: once the server's page carries the
    // pending message's client id, the local copy gives way to the server's.
    notifier.reset();
    // With both cached pages gone, the database rows are what the reopened chat can start from.
    await(layer.invalidate(CacheKeys::msgWarmup(conversationId)));
    await(layer.invalidate(CacheKeys::msgRecent(conversationId)));
    pages.insert(1, success(QJsonObject{{"messages", QJsonArray{serverMessage(105, me, "还在路上", 300, "cm-9")}}}));
    make().init(me, peer);
    EXPECT_TRUE(waitUntil([&] { return ids().contains(105) && !ids().contains(local.id); }));
    // 100 to 104 from the database plus 105 make six; the local copy with the same client id is no
    // longer among them.
    EXPECT_EQ(ids().size(), 6);
}

// a and b share minute 5 and have no seq, so the higher id puts 11 before 10. c has seq 9 and d
// has seq 3, so c comes first although its id is lower. Against a and b, which lack a seq, c and d
// are compared by time: minutes 1 and 0 put them last despite their higher ids.
TEST_F(MessagesNotifierTest, OrdersBySeqOnlyWhenBothHaveOneElseTimeElseId)
{
    QJsonObject a = serverMessage(11, peer, "a", 5);
    QJsonObject b = serverMessage(10, peer, "b", 5);
    QJsonObject c = serverMessage(12, peer, "c", 1);
    c.insert("seq", 9);
    QJsonObject d = serverMessage(13, peer, "d", 0);
    d.insert("seq", 3);
    pages.insert(1, success(QJsonArray{a, b, c, d}));
    opened();
    // c and d by seq (c after d); the pairs without both seqs by time, equal times by id.
    EXPECT_EQ(ids(), (QList<qint64>{11, 10, 12, 13}));
}

TEST_F(MessagesNotifierTest, LoadMoreReadsTheDatabaseFirstThenTheRightServerPage)
{
    pages.insert(1, success(QJsonObject{{"messages", serverMessages(200, 10, 200)}, {"has_more", true}}));
    opened();
    ASSERT_TRUE(state().hasMore);
    // Written straight to the database after the chat was opened, so the notifier learns of these
    // rows only through loadMore.
    QList<Message> older; // fewer than a page of older rows in the database
    for (const QJsonValue &m : serverMessages(150, 20, 150))
        older << Message::fromJson(m.toObject());
    await(localDb.insertMessages(older));
    pages.insert(1, success(QJsonObject{{"messages", serverMessages(130, 20, 130)}, {"has_more", true}}));
    pages.insert(2, success(QJsonObject{{"messages", serverMessages(100, 30, 100)}, {"has_more", false}}));
    // Forgets the request made by opening, so that what follows counts the requests of loadMore
    // alone.
    pagesAsked.clear();

    // The 10 messages listed and 20 database rows make 30, less than one page of 50, so page 1 is
    // asked for and adds 130 to 149. That makes 50 messages listed.
    await(notifier->loadMore());
    EXPECT_EQ(pagesAsked, QList<int>{1}) << "30 server messages listed: the same page again";
    EXPECT_EQ(state().messages.size(), 50);
    EXPECT_TRUE(state().hasMore);

    // No older rows are left. With 50 messages listed page 1 is used up, so page 2 brings 100 to
    // 129 and the total to 80. Its has_more of false ends the paging.
    await(notifier->loadMore());
    EXPECT_EQ(pagesAsked, (QList<int>{1, 2})) << "50 listed and the database ran out: the next page";
    EXPECT_EQ(state().messages.size(), 80);
    EXPECT_EQ(ids().first(), 209);
    EXPECT_EQ(ids().last(), 100);
    EXPECT_EQ(state().page, 2);
    EXPECT_FALSE(state().hasMore);
    EXPECT_FALSE(state().isLoading);
    // Must return without a request, or scrolling at the very top would keep asking the server.
    await(notifier->loadMore());
    EXPECT_EQ(pagesAsked.size(), 2) << "no more history: nothing asked";
}

TEST_F(MessagesNotifierTest, ALongCachedPageShowsItsNewestPageFirstAndTheRestPageByPageWithoutWritingBack)
{
    // 120 cached messages out of order, with a pending local one among them.
    QJsonArray prefetched;
    for (int i = 0; i < 120; ++i) {
        // 37 and 120 have no common factor, so i * 37 % 120 hits each value from 0 to 119 once:
        // 1000, 1037, 1074, 1111, 1028 and so on. The minute follows the id, so the right order is
        // known although the list is shuffled.
        const qint64 id = 1000 + (i * 37) % 120;
        prefetched.append(serverMessage(id, id % 2 ? me : peer, QStringLiteral("消息%1").arg(id), int(id - 1000)));
    }
    // Minute 500 is later than the 119 of message 1119, so this one is the newest of the 121.
    Message local = Message::fromJson(serverMessage(1'800'000'000'000, me, "还在路上", 500, "cm-1"));
    local.status = QStringLiteral("sending");
    prefetched.append(local.toJson());
    await(
        layer.write(CacheKeys::msgWarmup(conversationId), QJsonObject{{"messages", prefetched}, {"has_more", false}}));
    pages.insert(1, RawApiResponse()); // the server cannot be reached

    opened();
    // The pending message goes back to the send queue, to wait there for the channel: its
    // going out mid-paging would write the page itself.
    ASSERT_TRUE(waitUntil([&] { return state().isSending; }));
    // The pending message and 1119 down to 1071, which are 49, fill the page of 50.
    ASSERT_EQ(ids().size(), 50) << "only the newest page is read up front";
    EXPECT_EQ(ids().first(), local.id);
    EXPECT_EQ(ids().at(1), 1119);
    EXPECT_EQ(ids().last(), 1071);
    EXPECT_TRUE(state().hasMore) << "the rest of the cached page is older history";

    // A message pushed meanwhile joins the list once, at the top.
    connectChannel();
    // Now 51 messages are listed, while 70 of the cached ones have not been shown. Writing only
    // the listed ones to the cache would lose those 70.
    receive(newMessageEvent(serverMessage(2000, peer, "新的", 600)));
    settle();
    // Taken before any paging and compared again at the end. The 122 are the 120 cached messages,
    // the pending one and the pushed one.
    const QJsonValue recentBefore = cached(CacheKeys::msgRecent(conversationId));
    EXPECT_EQ(recentBefore.toObject().value("messages").toArray().size(), 122)
        << "the page written for the pushed message keeps the cached messages not shown yet";
    pagesAsked.clear();

    // 51 listed and a page of 50 make 101; the second call finds the last 21 and reaches 122. Both
    // are served from the cached page, so the unreachable server does not matter.
    await(notifier->loadMore());
    EXPECT_EQ(ids().size(), 101);
    await(notifier->loadMore());
    EXPECT_EQ(ids().size(), 122);
    EXPECT_FALSE(state().hasMore) << "the cached page said no more follows it";
    EXPECT_TRUE(pagesAsked.isEmpty()) << "the cache held the pages: the server is not asked";

    // Built by hand from the top down: the pushed message, the pending one, then 1119 to 1000
    // without a gap. A lost or doubled message at a page border would show up here.
    QList<qint64> expected{2000, local.id};
    for (qint64 id = 1119; id >= 1000; --id)
        expected << id;
    EXPECT_EQ(ids(), expected) << "every message once, newest first";
    EXPECT_EQ(cached(CacheKeys::msgRecent(conversationId)), recentBefore)
        << "showing more of what the cache holds writes nothing back to it";
    EXPECT_EQ(storedIds().size(), 122) << "the pages shown reach the database";
}

TEST_F(MessagesNotifierTest, SyncAndJumpMergeByIdAndAJumpKeepsTheCachedPage)
{
    pages.insert(1, success(QJsonObject{{"messages", serverMessages(300, 5)}}));
    opened();
    // The answer overlaps the list by one: 304 is the last message known and comes back with 305
    // and 306. Merging by id keeps it single.
    after = success(QJsonObject{{"messages", serverMessages(304, 3, 10)}, {"has_more", true}});
    afterIdsAsked.clear();
    await(notifier->syncIncremental());
    EXPECT_EQ(afterIdsAsked, QList<qint64>{304});
    EXPECT_EQ(ids(), (QList<qint64>{306, 305, 304, 303, 302, 301, 300})) << "304 once";
    EXPECT_TRUE(state().hasMore);

    // 302 is already listed, so the jump needs no server and leaves the list as it is.
    EXPECT_TRUE(await(notifier->jumpToMessage(302)));
    EXPECT_EQ(state().highlightMessageId, 302);
    EXPECT_TRUE(aroundAsked.isEmpty()) << "a listed message is only highlighted";
    notifier->clearHighlight();

    // The window holds 40 to 42. The same answer serves both jumps below: it lacks 99, so that
    // jump returns false and leaves the seven messages alone, and it holds 41, so that one
    // succeeds.
    around = success(QJsonObject{{"messages", serverMessages(40, 3)}, {"has_more_before", true}});
    EXPECT_FALSE(await(notifier->jumpToMessage(99))) << "the window does not hold it";
    EXPECT_EQ(state().messages.size(), 7);
    EXPECT_FALSE(state().isLoading);

    // Compared again after the jump and the push, as both change the list without being allowed to
    // change this page.
    const QJsonValue cachedBefore = cached(CacheKeys::msgRecent(conversationId));
    EXPECT_TRUE(await(notifier->jumpToMessage(41)));
    // The window replaces the list instead of being merged into it. 42 and 300 side by side would
    // hide the history between them.
    EXPECT_EQ(ids(), (QList<qint64>{42, 41, 40}));
    EXPECT_EQ(state().highlightMessageId, 41);
    connectChannel();
    // Message 500 joins the window on screen. Saving that list as the recent page would make the
    // next opening show 40 to 42 right below it.
    receive(newMessageEvent(serverMessage(500, peer, "新的", 30)));
    EXPECT_TRUE(ids().contains(500));
    EXPECT_EQ(cached(CacheKeys::msgRecent(conversationId)), cachedBefore)
        << "the window in the middle of the history never becomes the cached recent page";
}

// After a jump to a quoted message, opening the chat again or a reconnect
// shows the newest page with the history above it, not the window with the
// newest page merged below a hole; the cached recent page follows again.
class JumpWindowTest : public MessagesNotifierTest, public ::testing::WithParamInterface<bool> {};

TEST_P(JumpWindowTest, ReopeningOrAReconnectAfterAJumpShowsTheNewestPageAgain)
{
    const bool reconnect = GetParam();
    // Messages 300 to 359. The answer to a jump below holds 40 to 42, so what lies in between is a
    // real hole in the list.
    pages.insert(1, success(QJsonObject{{"messages", serverMessages(300, 60)}, {"has_more", true}}));
    connectChannel();
    chatOpen = true;
    opened();
    around = success(QJsonObject{{"messages", serverMessages(40, 3)}, {"has_more_before", true}});
    ASSERT_TRUE(await(notifier->jumpToMessage(41)));
    // Arrives while the window is shown. The scripted server pages do not hold it, so it can come
    // back later only from what this push left behind.
    receive(newMessageEvent(serverMessage(500, peer, "跳转之后", 100)));

    if (reconnect) {
        // The same client loses its connection and gets it back. The notifier is not opened again,
        // so the return of the channel alone has to bring the newest page back.
        clients.last().callbacks.onConnectionStateChange(realtime::ConnectionState::reconnecting);
        settle();
        clients.last().callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
    } else {
        notifier->init(me, peer);
    }
    // Waits for both signs together: 41 gone means the window was left, and 500 present means the
    // push was not lost with it.
    ASSERT_TRUE(waitUntil([&] { return !state().isLoading && !ids().contains(41) && ids().contains(500); }))
        << ids().size() << " shown, the window still there";
    EXPECT_EQ(ids().first(), 500);
    EXPECT_TRUE(ids().contains(359));
    EXPECT_GE(ids().size(), MessagesNotifier::pageSize);
    EXPECT_FALSE(state().highlightMessageId.has_value());
    // During the window a push left the cached page alone. Another push shows that the page is
    // written again, and without anything from the window.
    receive(newMessageEvent(serverMessage(501, peer, "再来一条", 101)));
    QList<qint64> cachedIds;
    for (const QJsonValue &m : cached(CacheKeys::msgRecent(conversationId)).toObject().value("messages").toArray())
        cachedIds << m.toObject().value("id").toInteger();
    EXPECT_TRUE(cachedIds.contains(501)) << "the cached page follows the list again";
    EXPECT_FALSE(cachedIds.contains(41));
}

// Names the two runs, so that a failure reads as Reconnect or Reopened instead of a number.
INSTANTIATE_TEST_SUITE_P(AfterAJump, JumpWindowTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return info.param ? std::string("Reconnect") : std::string("Reopened");
});

TEST_F(MessagesNotifierTest, ChannelEventsOfThisConversationOnly)
{
    pages.insert(1, success(QJsonArray{serverMessage(1, me, "我的", 1), serverMessage(2, peer, "你的", 2)}));
    connectChannel();
    opened();
    ASSERT_EQ(ids(), (QList<qint64>{2, 1}));

    receive(newMessageEvent(serverMessage(3, peer, "第三条", 3)));
    // newMessageEvent copies the conversation id out of the message, so the event and its data
    // both name conversation 8.
    QJsonObject elsewhere = serverMessage(4, peer, "别处", 4);
    elsewhere.insert("conversation_id", 8);
    receive(newMessageEvent(elsewhere));
    // Data of the wrong type is ignored, and the repeated message 3 after it must not be listed
    // twice.
    receive({{"event", "new_message"}, {"conversation_id", conversationId}, {"data", "not a map"}});
    receive(newMessageEvent(serverMessage(3, peer, "第三条", 3)));
    EXPECT_EQ(ids(), (QList<qint64>{3, 2, 1}));
    EXPECT_EQ(storedIds(), (QList<qint64>{1, 2, 3}));

    receive({{"event", "typing"}, {"conversation_id", 8}});
    EXPECT_FALSE(state().otherUserTyping);
    // The id arrives as text here and as a number in other events; both have to match the
    // conversation.
    receive({{"event", "typing"}, {"conversation_id", QString::number(conversationId)}});
    EXPECT_TRUE(state().otherUserTyping);
    receive({{"event", "stop_typing"}, {"conversation_id", conversationId}});
    EXPECT_FALSE(state().otherUserTyping);

    // Read and recall events carry the conversation id inside their data, not beside it as new
    // messages do. The list now runs 3, 2, 1, so index 2 is my own message 1 and index 1 is the
    // peer's message 2.
    receive(
        {{"event", "conversation_read"}, {"data", QJsonObject{{"conversation_id", conversationId}, {"read_by", me}}}});
    EXPECT_FALSE(state().messages.at(2).isRead) << "our own read mark";
    receive({{"event", "conversation_read"},
             {"data", QJsonObject{{"conversation_id", conversationId}, {"read_by", peer}}}});
    EXPECT_TRUE(state().messages.at(2).isRead);
    EXPECT_FALSE(state().messages.at(1).isRead) << "only the user's own messages";

    receive(
        {{"event", "message_recalled"}, {"data", QJsonObject{{"conversation_id", conversationId}, {"message_id", 2}}}});
    // A recall that names no message must change nothing.
    receive({{"event", "message_recalled"}, {"data", QJsonObject{{"conversation_id", conversationId}}}});
    EXPECT_TRUE(state().messages.at(1).isRecalled);
    EXPECT_EQ(state().messages.size(), 3) << "a recalled message stays listed";
    // The recall must reach the cached page as well, or message 2 would be back in full at the
    // next opening.
    const QJsonArray page = cached(CacheKeys::msgRecent(conversationId)).toObject().value("messages").toArray();
    ASSERT_EQ(page.size(), 3);
    EXPECT_TRUE(page.at(1).toObject().value("is_recalled").toBool());
}

TEST_F(MessagesNotifierTest, TextGoesSendingThenSentUnderTheServersIdAndItsLocalRowGoes)
{
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    opened();
    // The clock does not move between these two calls and the texts are equal, so neither time nor
    // content can tell the messages apart. Ids and client ids have to.
    notifier->sendMessage(QStringLiteral("你好"));
    notifier->sendMessage(QStringLiteral("你好"));
    ASSERT_EQ(state().messages.size(), 2);
    const qint64 first = state().messages.at(1).id;
    const qint64 second = state().messages.at(0).id;
    EXPECT_EQ(second, first + 1) << "two sends in one millisecond still get two ids";
    EXPECT_NE(state().messages.at(0).requestId, state().messages.at(1).requestId);
    EXPECT_TRUE(LocalMessageIds::isLocal(first));
    EXPECT_TRUE(state().isSending);
    EXPECT_EQ(state().messages.at(0).status, QStringLiteral("sending"));
    EXPECT_EQ(sentCallbacks, (QStringList{"7 你好 text", "7 你好 text"}));
    EXPECT_EQ(sounds, 2);

    // Each message has its client message id from the start and goes out under it.
    const std::optional<QString> firstClientId = state().messages.at(1).clientMsgId;
    const std::optional<QString> secondClientId = state().messages.at(0).clientMsgId;
    ASSERT_TRUE(firstClientId && secondClientId);
    EXPECT_NE(firstClientId, secondClientId);
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 1; })) << "one message in flight at a time";
    EXPECT_EQ(client.sentClientMsgIds, QStringList{*firstClientId});
    // This acknowledgement does two things: the first bubble takes the server's id 9001, and the
    // queue is free to hand over the second message.
    client.callbacks.onAck(*firstClientId, 9001);
    ASSERT_TRUE(waitUntil([&] { return ids().contains(9001) && client.sent.size() == 2; }));
    EXPECT_EQ(client.sentClientMsgIds.last(), *secondClientId);
    client.callbacks.onAck(*secondClientId, 9002);
    ASSERT_TRUE(waitUntil([&] { return ids().contains(9002); }));
    // The stored rows change in detached writes, so these get time to run before the list and the
    // database are compared.
    settle();
    EXPECT_EQ(ids(), (QList<qint64>{9002, 9001}));
    EXPECT_EQ(state().messages.at(0).status, QStringLiteral("sent"));
    EXPECT_EQ(state().messages.at(0).clientMsgId, secondClientId);
    EXPECT_FALSE(state().isSending);
    EXPECT_EQ(storedIds(), (QList<qint64>{9001, 9002})) << "no row left under a local id";

    // The server's echo of an acknowledged message changes nothing more.
    receive(newMessageEvent(serverMessage(9001, me, "你好", 59, *firstClientId)));
    EXPECT_EQ(state().messages.size(), 2);
}

TEST_F(MessagesNotifierTest, AnEchoReplacesOneOptimisticCopyOnlyTheOldest)
{
    opened(); // the channel is down: the queue waits
    notifier->sendMessage(QStringLiteral("一样的话"));
    notifier->sendMessage(QStringLiteral("一样的话"));
    // The newest message is at index 0, so this is the second of the two bubbles, the one that has
    // to stay.
    const qint64 newer = state().messages.at(0).id;
    connectChannel();
    // The echo names no client id, so it has to be matched by what it says. Both bubbles fit; the
    // older one gives way, since the queue sends in order, and 800 takes its place.
    receive(newMessageEvent(serverMessage(800, me, "一样的话", 59)));
    ASSERT_EQ(state().messages.size(), 2);
    EXPECT_TRUE(ids().contains(800));
    EXPECT_TRUE(ids().contains(newer)) << "the second identical text keeps its bubble";

    // The same words sent from another device carry that device's client id: a second message.
    receive(newMessageEvent(serverMessage(801, me, "一样的话", 60, QStringLiteral("other-device"))));
    EXPECT_EQ(state().messages.size(), 3);
    EXPECT_TRUE(ids().contains(newer)) << "the bubble typed here still waits for its own answer";
    EXPECT_EQ(state().messages.at(indexOfId(newer)).status, QStringLiteral("sending"));
}

// "重试" sends the same message again under its client message id, so a
// message the server did store (its acknowledgement lost) is stored once; a
// refusal the server marks retryable is retried by the queue before it shows.
TEST_F(MessagesNotifierTest, RetriesKeepTheClientMessageIdAndOneMessageAndRow)
{
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    opened();
    notifier->sendMessage(QStringLiteral("会失败"));
    // A copy, not a reference, because the list changes with each step below and the local id and
    // client id are compared later.
    const Message typed = state().messages.at(0);
    const QString clientId = typed.clientMsgId.value_or(QString());
    ASSERT_FALSE(clientId.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 1; }));

    // Temporary refusals: handed off again after 2, 4 and 8 seconds, still "sending".
    for (int retry = 1; retry <= 3; ++retry) {
        client.callbacks.onSendFailure(
            realtime::SendFailure{clientId, 503, QStringLiteral("BUSY"), true, QStringLiteral("server text")});
        settle();
        EXPECT_EQ(state().messages.at(0).status, QStringLiteral("sending")) << retry;
        // 1 << retry gives 2, 4 and 8 seconds. The first hand-off and this retry make retry + 1
        // frames, so 4 have gone out when the loop ends.
        clock.advance(std::chrono::seconds(1 << retry));
        ASSERT_TRUE(waitUntil([&] { return client.sent.size() == retry + 1; })) << retry;
    }
    // The fourth refusal finds the three automatic retries used up, so only now does the user see
    // the message as failed.
    client.callbacks.onSendFailure(
        realtime::SendFailure{clientId, 503, QStringLiteral("BUSY"), true, QStringLiteral("server text")});
    ASSERT_TRUE(waitUntil([&] { return state().messages.at(0).status == QLatin1String("failed"); }));
    const Message failedOnce = state().messages.at(0);
    EXPECT_TRUE(failedOnce.canRetry());
    // The text shown to the user is not the raw text of the server.
    EXPECT_NE(failedOnce.failureMessage, QStringLiteral("server text"));

    // The retry by hand keeps the bubble, its local id and its client id, and adds the fifth
    // hand-off. A new client id would let the server store the text twice.
    notifier->retryFailedMessage(typed.id);
    ASSERT_EQ(state().messages.size(), 1);
    EXPECT_EQ(state().messages.at(0).id, typed.id);
    EXPECT_EQ(state().messages.at(0).status, QStringLiteral("sending"));
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 5; }));
    EXPECT_EQ(client.sentClientMsgIds, QStringList(5, clientId)) << "every hand-off under the one id";

    // The server had stored it after all: the acknowledgement of the retry settles the one message.
    client.callbacks.onAck(clientId, 4242);
    ASSERT_TRUE(waitUntil([&] { return ids() == QList<qint64>{4242}; }));
    EXPECT_EQ(storedIds(), QList<qint64>{4242});

    // A refusal that is not temporary fails at once, with nothing to retry.
    notifier->sendMessage(QStringLiteral("不行"));
    const QString refusedId = state().messages.at(0).clientMsgId.value_or(QString());
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 6; }));
    client.callbacks.onSendFailure(realtime::SendFailure{refusedId, 400, QStringLiteral("BAD"), false, QString()});
    ASSERT_TRUE(waitUntil([&] { return state().messages.at(0).status == QLatin1String("failed"); }));
    EXPECT_FALSE(state().messages.at(0).canRetry());
    // Longer than the longest automatic wait of 8 seconds, so a retry planned by mistake would
    // have gone out by now.
    clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(client.sent.size(), 6);
}

// A message stored as "sending" before the client last quit: the channel's
// outbox sends it again and its acknowledgement reaches a queue that never knew
// it, while the server's page, asked for before the ack, is still on its way.
TEST_F(MessagesNotifierTest, AnAckTheQueueDoesNotKnowReIdsTheListedMessageAndMovesItsRow)
{
    Message stored = Message::fromJson(serverMessage(1'800'000'000'000, me, "上次没发完", 59, "cm-77"));
    stored.status = QStringLiteral("sending");
    await(localDb.insertMessage(stored));
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    // The test keeps its own pointer, because the fixture's pageHold is emptied as soon as the
    // page request takes it.
    auto serverPage = std::make_shared<Pending<RawApiResponse>>();
    pageHold = serverPage;
    make().init(me, peer);
    // Both conditions matter: the stored row is on screen, and the server's page has been asked
    // for but not answered. The acknowledgement then falls between the two.
    ASSERT_TRUE(waitUntil([&] { return pagesAsked.size() == 1 && ids() == QList<qint64>{stored.id}; }));

    client.callbacks.onAck(QStringLiteral("cm-77"), 7001);
    ASSERT_TRUE(waitUntil([&] { return ids() == QList<qint64>{7001}; }));
    // The answer is empty because it describes the time before the acknowledgement. Taking it as
    // the whole truth would remove 7001 from the list.
    serverPage->complete(success(QJsonObject{{"messages", QJsonArray()}, {"has_more", false}}));
    settle();
    EXPECT_EQ(ids(), QList<qint64>{7001}) << "a page older than the ack keeps the acknowledged message";
    EXPECT_EQ(state().messages.at(0).status, QStringLiteral("sent"));
    EXPECT_EQ(storedIds(), QList<qint64>{7001}) << "no ghost \"sending\" row comes back at the next load";
    const QJsonArray page = cached(CacheKeys::msgRecent(conversationId)).toObject().value("messages").toArray();
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page.at(0).toObject().value("id").toInteger(), 7001);
}

TEST_F(MessagesNotifierTest, UploadsReportProgressSendTheAddressAndFailRetryablyOrNot)
{
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    opened();
    // A total of 0 gives no fraction and is ignored, 50 of 100 gives 0.5, and 300 of 100 has to be
    // held below 1. With the empty figure at the start that makes three different values.
    progressReports = {{5, 0}, {50, 100}, {300, 100}};
    upload.success = true;
    upload.data = QJsonObject{{"image_url", "https://cdn.karvo.test/chat/a.jpg"}};
    QList<std::optional<double>> progress;
    // Records a value only when it differs from the last one, and only while the message is
    // uploading, so the 1.0 set after the server's answer is not among them.
    QObject::connect(notifier.get(), &StateNotifierBase::stateChanged, [&] {
        if (state().messages.isEmpty() || state().messages.at(0).status != QLatin1String("uploading"))
            return;
        if (progress.isEmpty() || progress.last() != state().messages.at(0).uploadProgress)
            progress << state().messages.at(0).uploadProgress;
    });
    // When this returns the upload is over and the message has been given to the send queue, hence
    // "sending" and not "sent" below.
    await(notifier->sendImageMessage(ready("JPEG", QStringLiteral("猫.jpg"))));
    EXPECT_EQ(uploads, (QList<QStringList>{{"/upload/chat/image", "猫.jpg", "JPEG"}}));
    // All bytes handed over is not the end of the upload: 100 % only once the server answered.
    ASSERT_EQ(progress.size(), 3) << "total 0 changes nothing";
    EXPECT_EQ(progress[0], std::nullopt) << "no figure before the upload reports";
    EXPECT_EQ(progress[1], 0.5);
    // A missing figure counts as 1.0 here, so it fails the check instead of passing it.
    EXPECT_LT(progress[2].value_or(1.0), 1.0) << "300 of 100 bytes sent";
    const Message sent = state().messages.at(0);
    EXPECT_EQ(sent.status, QStringLiteral("sending"));
    EXPECT_EQ(sent.uploadProgress, 1.0);
    EXPECT_EQ(sent.mediaUrl, QStringLiteral("https://cdn.karvo.test/chat/a.jpg"));
    // Once the address is known it replaces the label in the content, and the bytes kept for a
    // retry are let go.
    EXPECT_EQ(sent.content, sent.mediaUrl);
    EXPECT_FALSE(sent.tempBytes);
    EXPECT_EQ(sentCallbacks.last(), QStringLiteral("7 图片 image"));
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 1; }));
    EXPECT_EQ(client.sent.at(0).value("media_url"), QStringLiteral("https://cdn.karvo.test/chat/a.jpg"));

    // Refused, not retryable: no retry is offered.
    progressReports.clear();
    upload = UploadResponse{};
    upload.code = QStringLiteral("FILE_TOO_LARGE");
    upload.retryable = false;
    await(notifier->sendImageMessage(ready("BIG", QStringLiteral("大图.jpg"))));
    const Message refused = state().messages.at(0);
    EXPECT_EQ(refused.status, QStringLiteral("failed"));
    EXPECT_FALSE(refused.canRetry());
    // The server ruled out a retry, so this call must do nothing: the two uploads counted are the
    // first picture and this one.
    notifier->retryFailedMessage(refused.id);
    EXPECT_EQ(uploads.size(), 2);

    // Thrown: retryable, and the retry uploads the kept bytes under its own name.
    uploadThrows = true;
    // An exception from the upload says nothing about the file itself. The message therefore keeps
    // its bytes and may be tried again.
    await(notifier->sendImageMessage(ready("PNG", QStringLiteral("b.png"))));
    const Message thrown = state().messages.at(0);
    EXPECT_EQ(thrown.failureMessage, MessagesNotifier::uploadFailedText);
    EXPECT_TRUE(thrown.canRetry());
    uploadThrows = false;
    upload = UploadResponse{};
    upload.success = true;
    upload.data = QJsonObject{{"url", "https://cdn.karvo.test/chat/b.png"}};
    await(notifier->retryImageUpload(thrown.id));
    // The bytes are the same, but the name is built from the local id: b.png goes out as retry_
    // and that id with a .jpg ending.
    EXPECT_EQ(uploads.last(),
              (QStringList{"/upload/chat/image", QStringLiteral("retry_%1.jpg").arg(thrown.id), "PNG"}));
    EXPECT_EQ(state().messages.at(0).id, thrown.id) << "same local id";
    EXPECT_EQ(state().messages.at(0).status, QStringLiteral("sending"));

    // A success that names no file cannot be sent.
    upload.data = QJsonObject{{"size", 1}};
    await(notifier->sendVideoMessage(ready("MP4", QStringLiteral("v.mp4"))));
    EXPECT_EQ(uploads.last().first(), QStringLiteral("/upload/chat/video"));
    EXPECT_EQ(state().messages.at(0).status, QStringLiteral("failed"));
    // The label stays in the content, because no address came to replace it.
    EXPECT_EQ(state().messages.at(0).content, QStringLiteral("视频"));

    // A file that cannot be read fails on its own message, with nothing to upload again.
    const qsizetype uploadsBefore = uploads.size();
    await(notifier->sendImageMessage([] { return unreadable(); }));
    EXPECT_EQ(uploads.size(), uploadsBefore);
    const Message unread = state().messages.at(0);
    EXPECT_EQ(unread.status, QStringLiteral("failed"));
    EXPECT_EQ(unread.failureMessage, MessagesNotifier::unreadableFileText);
    EXPECT_FALSE(unread.canRetry());
}

TEST_F(MessagesNotifierTest, RecallNeedsTheChannelAndTypingEndsTwoSecondsAfterTheLastKey)
{
    // One message of my own, sent as a bare list, which is accepted as a server page as well.
    pages.insert(1, success(QJsonArray{serverMessage(1, me, "撤回我", 1)}));
    opened();
    notifier->recallMessage(1);
    EXPECT_FALSE(state().messages.at(0).isRecalled) << "disconnected: nothing happens";

    connectChannel();
    notifier->recallMessage(1);
    // Shown as recalled at once, without waiting for an answer from the server. That is why the
    // call does nothing while the channel is down: no frame could go out.
    EXPECT_TRUE(state().messages.at(0).isRecalled);
    ASSERT_EQ(framesOfType("recall_message").size(), 1);
    EXPECT_EQ(framesOfType("recall_message").at(0).value("payload").toObject().value("message_id"), 1);

    using namespace std::chrono_literals;
    // Keys fall at 0, 900 and 1800 ms. Each one sends its frame and restarts the two seconds, so
    // the stop is due at 3800. Nothing has gone out at 3799, one millisecond more sends it, and
    // ten further seconds must not send a second one.
    notifier->sendTyping();
    clock.advance(900ms);
    notifier->sendTyping();
    clock.advance(900ms);
    notifier->sendTyping();
    EXPECT_EQ(framesOfType("typing").size(), 3);
    clock.advance(1999ms);
    EXPECT_TRUE(framesOfType("stop_typing").isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(framesOfType("stop_typing").size(), 1);
    clock.advance(10s);
    EXPECT_EQ(framesOfType("stop_typing").size(), 1);
}

TEST_F(MessagesNotifierTest, PresenceWaitsForTheServerOnOfflineAndDropsAnswersForAFormerPeer)
{
    connectChannel();
    make().init(me, peer);
    settle();
    // Opening the chat starts this lookup. It stays unanswered on purpose, so the events below
    // arrive while it is running.
    ASSERT_EQ(statusAsked, QList<qint64>{peer});
    // The user id comes as text here and as a number in the offline event; both have to be
    // recognised.
    receive({{"event", "friend_online"}, {"data", QJsonObject{{"user_id", QString::number(peer)}}}});
    EXPECT_EQ(state().otherUserIsOnline, true) << "online counts at once";

    receive({{"event", "friend_offline"}, {"data", QJsonObject{{"user_id", peer}}}});
    EXPECT_EQ(statusAsked.size(), 1) << "a lookup for the same user is running: shared";
    EXPECT_EQ(state().otherUserIsOnline, true) << "offline waits for the server";
    // Completes the lookup started at opening, which the offline event joined. Its answer is what
    // finally turns the status to offline.
    heldStatus.takeFirst()->complete(success(QJsonObject{{"is_online", false}}));
    settle();
    EXPECT_EQ(state().otherUserIsOnline, false);

    receive({{"event", "friend_offline"}, {"data", QJsonObject{{"user_id", peer}}}});
    ASSERT_EQ(statusAsked.size(), 2);
    notifier->init(me, 3); // the room now shows another user
    // The oldest lookup still held is the one for the former peer, started before the switch. Were
    // its "online" accepted, it would be shown for user 3.
    heldStatus.takeFirst()->complete(success(QJsonObject{{"is_online", true}}));
    settle();
    EXPECT_EQ(state().otherUserIsOnline, false) << "the former peer's answer is dropped";
}

} // namespace

namespace {

TEST_F(MessagesNotifierTest, ABlockOrAnotherAccountDropsTheConversationsMessageState)
{
    // The container gets the fixture's services through an override, so the notifiers it builds
    // use the same channel, layer and database as the rest of the fixture.
    testing_support::SessionContainer session(FakeRecords::user(me), QStringLiteral("tok"),
                                              {messagesServicesProvider.overrideWithValue(services())});
    ProviderContainer &container = *session.container;
    // Both states have to be built first. Otherwise isBuilt would be false below without any
    // cleanup having taken place.
    container.read(messagesProvider(conversationId));
    container.read(messagesProvider(8));
    ASSERT_TRUE(container.isBuilt(messagesProvider(conversationId)));

    const BlockCleanupHooks hooks = container.read(blockCleanupHooksProvider);
    ASSERT_TRUE(hooks.invalidateConversationMessages);
    // Blocking someone concerns one conversation, so the hook is given its id and must leave
    // conversation 8 alone.
    hooks.invalidateConversationMessages(container, conversationId);
    EXPECT_FALSE(container.isBuilt(messagesProvider(conversationId)));
    EXPECT_TRUE(container.isBuilt(messagesProvider(8))) << "other conversations stay";

    // Renewing the home data goes further and drops the message state that the block had left.
    renewHomeData(container);
    EXPECT_FALSE(container.isBuilt(messagesProvider(8)));
}

} // namespace

namespace {

using namespace std::chrono_literals;

// The conversation list's warm-up caches the last message alone, a preload
// the newest few, both as plain lists: opening the chat must still show the
// stored history and offer what lies before it.
TEST_F(MessagesNotifierTest, AShortCachedPageNeverHidesTheStoredHistory)
{
    const QJsonArray history = serverMessages(1, 80);
    // Message 51 is at minute 50 in the full history too, so the preload repeats those rows
    // exactly and does not contradict them.
    const QJsonArray newest30 = serverMessages(51, 30, 50);
    const QJsonArray last{history.last()};
    // Each case writes one short page under one key; in the first two it holds message 80 alone.
    const struct {
        const char *name;
        QString key;
        QJsonArray page;
    } cases[] = {
        {"warm-up of the recent page", CacheKeys::msgRecent(conversationId), last},
        {"warm-up of the prefetched page", CacheKeys::msgWarmup(conversationId), last},
        {"preload of thirty", CacheKeys::msgRecent(conversationId), newest30},
    };
    // Stored once for the three cases. They differ in the cache, not in the database.
    await(localDb.insertMessages(CachedMessagePayload::messagesFrom(history)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notifier.reset();
        // Both keys are cleared in each round, or the page of the case before would still be there
        // to open the chat with.
        for (const QString &key : {CacheKeys::msgRecent(conversationId), CacheKeys::msgWarmup(conversationId)})
            await(layer.invalidate(key));
        await(layer.write(c.key, c.page));
        make().init(me, peer); // a fresh cached page is not asked for again
        // The cached page alone gives 1 or 30 messages, so reaching 50 shows that the stored rows
        // were read as well.
        EXPECT_TRUE(waitUntil([&] { return !state().isLoading && ids().size() >= 50; }));
        settle();
        ASSERT_EQ(ids().size(), 50) << "the newest stored page";
        EXPECT_EQ(ids().first(), 80);
        EXPECT_TRUE(state().hasMore);
        // The first page covers 80 down to 31, so the remaining 30 rows are 30 down to 1.
        await(notifier->loadMore());
        EXPECT_EQ(ids().size(), 80) << "older history from the database";
        EXPECT_EQ(ids().last(), 1);
    }
}

// A message the channel never delivered (a lost frame) is on the server's
// first page when the chat is opened again.
TEST_F(MessagesNotifierTest, ReopeningMergesTheServersFirstPageIntoTheList)
{
    pages.insert(1, success(QJsonObject{
                        {"messages", QJsonArray{serverMessage(103, peer, "c", 3), serverMessage(101, peer, "a", 1)}},
                        {"has_more", false}}));
    opened();
    ASSERT_EQ(ids(), (QList<qint64>{103, 101}));
    // The second answer fills the gap with 102 at minute 2. 101 and 103 keep their ids and times,
    // so the merge must put 102 between them without doubling either.
    pages.insert(1, success(QJsonObject{{"messages", serverMessages(101, 3, 1)}, {"has_more", false}}));
    // Called on the same notifier, as when the room is opened again. The list it already holds is
    // merged with the page, not started anew.
    notifier->init(me, peer);
    EXPECT_TRUE(waitUntil([&] { return ids() == QList<qint64>{103, 102, 101}; }));
    EXPECT_EQ(storedIds(), (QList<qint64>{101, 102, 103}));
}

// Rows a quit left on their way out: texts go out again under their client
// message ids (one that never had one gets one), once however often the chat
// opens; a picture whose upload was cut off fails without a retry, since its
// bytes went with the last run, and is never sent as its label.
TEST_F(MessagesNotifierTest, UnsentRowsOfAnEarlierRunAreSentOnceOrFailWithoutTheirBytes)
{
    // Builds a stored row as an earlier run would have left it. The minute is the same for each,
    // so the id decides their order.
    const auto row = [](qint64 id, const QString &content, const QString &status, const QString &type,
                        std::optional<QString> clientMsgId) {
        Message message = Message::fromJson(serverMessage(id, me, content, 10));
        message.status = status;
        message.messageType = messageTypeFromName(type);
        message.clientMsgId = clientMsgId;
        return message;
    };
    const qint64 base = 1'800'000'000'000;
    // Of the five rows two are texts to send, one with and one without a client id. Two are
    // pictures that have no address yet, one of them already marked "sending", and one had failed
    // before and must stay as it is.
    await(localDb.insertMessages({row(base + 1, "有编号", "sending", "text", QStringLiteral("cm-old")),
                                  row(base + 2, "没编号", "sending", "text", std::nullopt),
                                  row(base + 3, "图片", "uploading", "image", QStringLiteral("cm-pic")),
                                  row(base + 4, "图片", "sending", "image", std::nullopt),
                                  row(base + 5, "旧失败", "failed", "text", QStringLiteral("cm-f"))}));
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    opened();
    ASSERT_EQ(state().messages.size(), 5);
    // The older text goes first, and the next one has to wait for its acknowledgement.
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 1; }));
    EXPECT_EQ(client.sentClientMsgIds, QStringList{"cm-old"});
    client.callbacks.onAck(QStringLiteral("cm-old"), 901);
    ASSERT_TRUE(waitUntil([&] { return client.sent.size() == 2; }));
    // The queue gave this row an id of its own. It is read back here because the acknowledgement
    // has to name it.
    const QString given = client.sentClientMsgIds.at(1);
    EXPECT_FALSE(given.isEmpty());
    EXPECT_EQ(client.sent.at(1).value("content").toString(), QStringLiteral("没编号"));
    client.callbacks.onAck(given, 902);
    ASSERT_TRUE(waitUntil([&] { return ids().contains(902); }));

    for (const qint64 picture : {base + 3, base + 4}) {
        // Looked up by id, because the acknowledged texts have taken new ids and may have moved
        // within the list.
        const Message &shown = state().messages.at(indexOfId(picture));
        EXPECT_EQ(shown.status, QStringLiteral("failed")) << picture;
        EXPECT_FALSE(shown.canRetry()) << picture;
        EXPECT_EQ(shown.failureMessage, MessagesNotifier::uploadInterruptedText) << picture;
    }
    notifier->init(me, peer); // opened again
    settle();
    // Time enough for a second hand-off to show, if opening the chat again had queued one.
    clock.advance(3s);
    settle();
    EXPECT_EQ(client.sent.size(), 2) << "nothing went out twice, no picture went out as text";

    // A new notifier over the same database stands for the next run. What it shows comes from the
    // rows the first one left, so this also checks that the acknowledgements and failures were
    // stored.
    notifier.reset();
    make().init(me, peer); // the next run: nothing left to send, the pictures stay failed
    EXPECT_TRUE(waitUntil([&] { return !state().isLoading && state().messages.size() == 5; }));
    clock.advance(3s);
    settle();
    EXPECT_EQ(client.sent.size(), 2);
    // The two texts now have server ids, while the pictures and the older failure keep their local
    // ones.
    EXPECT_EQ(storedIds(), (QList<qint64>{901, 902, base + 3, base + 4, base + 5}));
}

// At start the navigation's unread badge reads the conversation list before
// the session's home data is renewed (the splash's warm-up, or the sign-in),
// which drops that state and builds it again. A message an earlier run left
// unsent goes out once, from the session's own message state, and is shown
// sent there.
TEST_F(MessagesNotifierTest, ASessionStartSendsWhatAnEarlierRunLeftUnsentOnce)
{
    Message unsent = Message::fromJson(serverMessage(1'800'000'000'001, me, "上次没发出去", 10, "cm-left"));
    unsent.status = QStringLiteral("sending");
    // Stored before any state is built, so it can be found only by reading the database.
    await(localDb.insertMessages({unsent}));
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    ConversationsNotifier::Services conversations;
    // The conversation list gets the same channel, layer and database as the messages, so a second
    // hand-off from either side would show up on the one fake client.
    conversations.webSocket = &ws;
    conversations.dataLayer = &layer;
    conversations.localDb = &localDb;
    conversations.currentUserId = [] { return std::optional<QString>(QStringLiteral("1")); };
    conversations.clock = &clock;
    testing_support::SessionContainer session(FakeRecords::user(me), QStringLiteral("tok"),
                                              {messagesServicesProvider.overrideWithValue(services()),
                                               conversationsServicesProvider.overrideWithValue(conversations)});
    ProviderContainer &container = *session.container;
    const auto letEverythingRun = [&] {
        // The condition is never true, so this keeps the event loop running for the whole time
        // limit and lets background work finish. Advancing the manual clock alone would not do
        // that.
        waitUntil([] { return false; }, 300);
        clock.advance(3s); // past the queue's wait after a reconnect
        settle();
    };

    // Builds the state that the renewal below throws away. If it had started to send the message,
    // the rebuilt state could send it a second time.
    container.read(conversationsProvider); // the badge
    letEverythingRun();
    renewHomeData(container); // the session starts
    container.read(conversationsProvider);
    letEverythingRun();

    // Compares the whole list, so a second hand-off under the same id fails as well as a missing
    // one.
    ASSERT_EQ(client.sentClientMsgIds, QStringList{"cm-left"}) << "handed to the channel once";
    client.callbacks.onAck(QStringLiteral("cm-left"), 905);
    // The container's own notifier, not one from make(). The acknowledgement has to arrive in the
    // state the session shows to the user.
    const MessagesNotifier &live = container.readNotifier(messagesProvider(conversationId));
    EXPECT_TRUE(waitUntil([&] {
        return live.state().messages.size() == 1 && live.state().messages.first().id == 905
               && live.state().messages.first().status == QLatin1String("sent");
    }));
}

// What arrives while the chat is open in the active window is read on the
// server at once; behind an inactive window it stays unread.
TEST_F(MessagesNotifierTest, MessagesArrivingInTheActiveOpenChatAreMarkedReadOncePerBurst)
{
    connectChannel();
    chatOpen = true;
    opened();
    // Marks go out after a delay, so the clock is moved past it before counting. The result is the
    // total since the start, which is why the checks compare it with atOpen.
    const auto readMarks = [&] {
        clock.advance(MessagesNotifier::readMarkDelay);
        settle();
        return framesOfType("send_event").size();
    };
    const qsizetype atOpen = readMarks();
    receive(newMessageEvent(serverMessage(301, peer, "窗口不在前台", 1)));
    EXPECT_EQ(readMarks(), atOpen) << "the window is inactive";
    chatSeen = true;
    // The clock stands still during the 40 messages, so they all fall within one delay and share a
    // single mark.
    for (int n = 0; n < 40; ++n)
        receive(newMessageEvent(serverMessage(400 + n, peer, QStringLiteral("一连串%1").arg(n), 10 + n)));
    EXPECT_EQ(readMarks(), atOpen + 1) << "one mark for the burst";
    receive(newMessageEvent(serverMessage(303, me, "自己发的", 60)));
    EXPECT_EQ(readMarks(), atOpen + 1) << "my own message needs no read mark";

    // Scrolled far up: what arrives below is not read until the newest messages are in view again.
    chatSeen = false;
    // Not seen, so no mark goes out, but the notifier remembers that one is owed.
    receive(newMessageEvent(serverMessage(304, peer, "在下面", 61)));
    EXPECT_EQ(readMarks(), atOpen + 1);
    chatSeen = true;
    // Settles the debt once the messages are in view. The second call below finds nothing owed and
    // sends nothing.
    notifier->markReadIfOwed();
    EXPECT_EQ(readMarks(), atOpen + 2);
    notifier->markReadIfOwed();
    EXPECT_EQ(readMarks(), atOpen + 2) << "nothing is owed any more";
}

} // namespace
} // namespace messages_testing
