/*
 * Checks how a prefetch requests one page of messages, reads it and stores it in the data layer,
 * for private conversations and community chats. Some tests answer through the fake backend;
 * others give the service a request function held on a gate, which makes overlap and the time
 * limit exact. Stored pages are read back with a fetch that answers null, so a key that was not
 * written reads as null. The two readers of a response are also called directly with tables of
 * answer shapes.
 */
#include "services/chat/chat_prefetch_service.h"

#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the prefetch's readers of a page of messages.
class ChatPrefetchServiceTestAccess {
public:
    static QJsonArray extractMessages(const QJsonValue &data, bool newestFirst)
    {
        return ChatPrefetchService::_extractMessages(data, newestFirst);
    }
    static bool extractHasMore(const QJsonValue &data, int count)
    {
        return ChatPrefetchService::_extractHasMore(data, count);
    }
};

namespace {

QJsonObject message(qint64 id, const QString &createdAt)
{
    return {{"id", id}, {"content", QStringLiteral("消息%1").arg(id)}, {"created_at", createdAt}};
}

// A value that is not an array gives an empty list, so a page that was never stored fails the
// comparison instead of crashing.
QList<qint64> idsOf(const QJsonValue &list)
{
    QList<qint64> ids;
    for (const QJsonValue &m : list.toArray())
        ids << m.toObject().value("id").toInteger();
    return ids;
}

QJsonArray messages(int count)
{
    QJsonArray list;
    // Ids start at 1 and the minute is padded to two digits: message 1 is at 08:00 and message 50
    // at 08:49. Times repeat after 60 messages.
    for (int i = 0; i < count; ++i)
        list.append(message(i + 1, QStringLiteral("2026-12-01T08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))));
    return list;
}

// Through the run's chat and community services, against the fake backend.
class ChatPrefetchTest : public testing_support::ApiBackendFixture {
protected:
    // The null answer is not stored, so looking at a key does not create it.
    QJsonValue cached(const QString &key)
    {
        return await(layer.query(key, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); })).data;
    }

    // No database is attached, so stored pages live in memory only. The layer is declared before
    // the service, which is built from it.
    DataLayer layer{clock};
    ChatPrefetchService service{layer, clock};
};

TEST_F(ChatPrefetchTest, PrivatePrefetchWritesTheFirstPageNewestFirstUnderBothKeys)
{
    // The messages arrive out of order, with a bare number among them. The expected 3, 2, 1 shows
    // both the sorting and the dropping of the entry that is no object; if kept, it would add an
    // id of 0.
    backend.route("GET", "/chat/conversations/*",
                  FakeReply::json(QJsonObject{
                      {"messages", QJsonArray{message(1, "2026-12-01T08:00:00"), message(3, "2026-12-01T08:02:00"),
                                              message(2, "2026-12-01T08:01:00"), 7}},
                      {"has_more", true}}));
    await(service.prefetchPrivateConversation(10));

    const QList<RecordedRequest> asked = backend.requestsTo("GET", "/chat/conversations/10/messages");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue("page"), "1");
    EXPECT_EQ(asked[0].queryValue("per_page"), "50");
    // The first page is stored twice, as the recent messages and as page 1.
    for (const QString &key : {QStringLiteral("msg:10:recent"), QStringLiteral("msg:10:1")}) {
        const QJsonObject page = cached(key).toObject();
        EXPECT_EQ(idsOf(page["messages"]), QList<qint64>({3, 2, 1})) << key.toStdString();
        EXPECT_TRUE(page["has_more"].toBool()) << key.toStdString();
    }
}

TEST_F(ChatPrefetchTest, TwoTapsWhileTheFirstRunsSendOneRequest)
{
    int asked = 0;
    auto answer = std::make_shared<Pending<RawApiResponse>>();
    ChatPrefetchService::Requests requests;
    // Stands in for the network call: it counts the request and then waits until the test
    // completes the shared answer.
    requests.firstMessagesPage = [&asked, answer](qint64) -> QCoro::Task<RawApiResponse> {
        ++asked;
        QCoro::Task<RawApiResponse> waiting = answer->wait();
        co_return co_await std::move(waiting);
    };
    ChatPrefetchService counted(layer, clock, requests);
    bool firstDone = false;
    bool secondDone = false;
    // The service and the flag are parameters because a coroutine frame keeps those, while
    // captures would stay in the lambda object.
    auto tap = [](ChatPrefetchService &service, bool &done) -> QCoro::Task<> {
        QCoro::Task<> prefetching = service.prefetchPrivateConversation(10);
        co_await std::move(prefetching);
        done = true;
    };
    startDetached(tap(counted, firstDone));
    startDetached(tap(counted, secondDone));
    // Both taps have already started and the first is still waiting on the gate, so a second
    // request would show here.
    EXPECT_EQ(asked, 1);
    RawApiResponse ok;
    ok.success = true;
    ok.data = QJsonObject{{"messages", QJsonArray{message(1, "2026-12-01T08:00:00")}}};
    answer->complete(ok);
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    // The gate is already complete, so this one ends without help. It sends a request even though
    // the page is cached by now.
    await(counted.prefetchPrivateConversation(10));
    EXPECT_EQ(asked, 2) << "a tap after the prefetch ended starts a new one";
}

TEST_F(ChatPrefetchTest, MessagesAreFoundInEveryShapeAndHasMoreFollowsFlagsOrAFullPage)
{
    const QJsonArray two{message(1, "2026-12-01T08:00:00"), message(2, "2026-12-01T09:00:00")};
    // The same object as JSON text, which the reader has to decode before it can look for the
    // list.
    const QString itemsText = QString::fromUtf8(QJsonDocument(QJsonObject{{"items", two}}).toJson());
    struct Case {
        const char *name;
        QJsonValue data;
        QList<qint64> newestFirst;
    };
    // The list goes in oldest first, so an expected {2, 1} proves that it was found and also
    // sorted. In the last case message 6 has no time, counts as the epoch and therefore comes
    // after message 5.
    const Case shapes[] = {
        {"messages", QJsonObject{{"messages", two}}, {2, 1}},
        {"items in JSON text", itemsText, {2, 1}},
        {"data", QJsonObject{{"data", two}}, {2, 1}},
        {"plain list", two, {2, 1}},
        {"undecodable text", QStringLiteral("{oops"), {}},
        {"object without a list", QJsonObject{{"messages", QJsonObject{}}}, {}},
        {"unreadable times count as the epoch",
         QJsonArray{message(5, "2026-12-01T08:00:00"), QJsonObject{{"id", 6}}},
         {5, 6}},
    };
    for (const Case &c : shapes)
        EXPECT_EQ(idsOf(ChatPrefetchServiceTestAccess::extractMessages(c.data, true)), c.newestFirst) << c.name;
    EXPECT_EQ(idsOf(ChatPrefetchServiceTestAccess::extractMessages(two, false)), QList<qint64>({1, 2}));

    struct HasMore {
        const char *name;
        QJsonValue data;
        int count;
        bool expected;
    };
    // A flag in the answer decides first; without one, a count of 50 means there is more and 49
    // means there is not. The true flags are paired with a count of 1, so the count cannot be what
    // made them pass. The list case is empty but is given a count of 50, so the count passed in
    // decides, not the data.
    const HasMore flags[] = {
        {"50 without a flag", QJsonObject{}, 50, true},
        {"49 without a flag", QJsonObject{}, 49, false},
        {"explicit false wins over the count", QJsonObject{{"has_more", false}}, 50, false},
        {"hasMore", QJsonObject{{"hasMore", true}}, 1, true},
        {"has_more_before alone", QJsonObject{{"has_more_before", true}}, 1, true},
        {"next page url", QJsonObject{{"next_page_url", "/p/2"}}, 1, true},
        {"a list decides by its length", QJsonArray{}, 50, true},
        {"undecodable text", QStringLiteral("{oops"), 49, false},
    };
    for (const HasMore &c : flags)
        EXPECT_EQ(ChatPrefetchServiceTestAccess::extractHasMore(c.data, c.count), c.expected) << c.name;
}

// The same limit followed through request and storage. The second half uses another conversation,
// so the page stored first cannot answer for it.
TEST_F(ChatPrefetchTest, APageOfFiftyWithoutFlagIsStoredWithMoreToCome)
{
    backend.route("GET", "/chat/conversations/*", FakeReply::json(QJsonObject{{"messages", messages(50)}}));
    await(service.prefetchPrivateConversation(11));
    EXPECT_TRUE(cached("msg:11:recent").toObject()["has_more"].toBool());
    backend.route("GET", "/chat/conversations/*", FakeReply::json(QJsonObject{{"messages", messages(49)}}));
    await(service.prefetchPrivateConversation(12));
    EXPECT_FALSE(cached("msg:12:recent").toObject()["has_more"].toBool());
}

TEST_F(ChatPrefetchTest, CommunityPrefetchWritesOldestFirstAndTheConversationWhenItHasANumber)
{
    struct Case {
        const char *name;
        QJsonValue conversation;
        std::optional<qint64> conversationId;
    };
    // The number comes from conversation_id, or else from id, which may also be numeric text such
    // as "502". Without a usable number only the community's own key is written.
    const Case cases[] = {
        {"conversation_id", QJsonObject{{"conversation_id", 501}, {"id", 9}}, 501},
        {"only id", QJsonObject{{"id", "502"}}, 502},
        {"id not a number", QJsonObject{{"id", "abc"}}, std::nullopt},
        {"no conversation", QJsonValue(), std::nullopt},
    };
    qint64 community = 0;
    for (const Case &c : cases) {
        // Each case gets its own community, 1 to 4, so a list stored by an earlier case cannot
        // satisfy a later one.
        ++community;
        QJsonObject data{{"messages", QJsonArray{message(2, "2026-12-01T09:00:00"), message(1, "2026-12-01T08:00:00")}},
                         {"has_more", false}};
        if (!c.conversation.isNull())
            data.insert("conversation", c.conversation);
        backend.route("GET", "/communities/*", FakeReply::json(data));
        QStringList written;
        // Records the stored keys in the order in which they are announced.
        const QMetaObject::Connection recording =
            QObject::connect(&layer, &DataLayer::changes, [&written](const QString &key) { written << key; });
        await(service.prefetchCommunityChat(community));
        ASSERT_TRUE(waitUntil([&] { return !written.isEmpty(); })) << c.name;
        // The signals are queued, so this delivers one that may still be waiting after the first
        // arrived.
        QCoreApplication::processEvents();
        // The slot writes to a list that ends with this round of the loop, so it must be cut off
        // here.
        QObject::disconnect(recording);

        const QString communityKey = QStringLiteral("community:%1:chat:recent").arg(community);
        // The community key holds a bare list, while the conversation key below holds an object
        // with messages and has_more.
        EXPECT_EQ(idsOf(cached(communityKey)), QList<qint64>({1, 2})) << c.name;
        QStringList expected{communityKey};
        if (c.conversationId)
            expected << QStringLiteral("msg:%1:recent").arg(*c.conversationId);
        EXPECT_EQ(written, expected) << c.name;
        if (c.conversationId) {
            const QJsonObject page = cached(QStringLiteral("msg:%1:recent").arg(*c.conversationId)).toObject();
            // Oldest first here as well, while the private prefetch stores newest first under the
            // same form of key.
            EXPECT_EQ(idsOf(page["messages"]), QList<qint64>({1, 2})) << c.name;
            EXPECT_FALSE(page["has_more"].toBool()) << c.name;
        }
    }
    // The first case carried both 501 and 9, and nothing may have been stored under 9.
    EXPECT_TRUE(cached("msg:9:recent").isNull()) << "conversation_id wins over id";
    EXPECT_EQ(backend.requestsTo("GET", "/communities/1/chat").at(0).queryValue("limit"), "50");
}

TEST_F(ChatPrefetchTest, FailuresTimeOutsAndAChangedTokenWriteNothing)
{
    backend.route("GET", "/chat/conversations/*", FakeReply::json(QJsonObject{{"detail", "boom"}}, 500));
    await(service.prefetchPrivateConversation(20));
    EXPECT_TRUE(cached("msg:20:recent").isNull());

    backend.route("GET", "/chat/conversations/*", FakeReply::json(QJsonObject{{"messages", messages(2)}}).held());
    bool done = false;
    auto prefetch = [](ChatPrefetchService &service, qint64 id, bool &done) -> QCoro::Task<> {
        QCoro::Task<> running = service.prefetchPrivateConversation(id);
        co_await std::move(running);
        done = true;
    };
    startDetached(prefetch(service, 21, done));
    // Waits until the request has reached the backend, so the token changes between sending and
    // answering and not before the request goes out.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    ApiClient::setToken(QStringLiteral("tok-OTHER-user"));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(cached("msg:21:recent").isNull()) << "an answer for the previous session is dropped";

    auto late = std::make_shared<Pending<RawApiResponse>>();
    ChatPrefetchService::Requests slow;
    slow.firstMessagesPage = [late](qint64) -> QCoro::Task<RawApiResponse> {
        QCoro::Task<RawApiResponse> waiting = late->wait();
        co_return co_await std::move(waiting);
    };
    // A service of its own, whose answer comes only when the test gives it, so nothing but the
    // clock can end the prefetch.
    ChatPrefetchService timed(layer, clock, slow);
    // The flag is still true from the previous prefetch.
    done = false;
    startDetached(prefetch(timed, 22, done));
    clock.advance(std::chrono::milliseconds(11'999));
    // Lets a timer that is due run; without this an early timeout would go unnoticed at 11,999 ms.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return done; })) << "the prefetch ends at twelve seconds";
    RawApiResponse ok;
    ok.success = true;
    ok.data = QJsonObject{{"messages", messages(2)}};
    late->complete(ok);
    // Gives the late answer its chance to be handled, so the check below would catch a write.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cached("msg:22:recent").isNull()) << "a late answer is dropped";
}

} // namespace
