/*
 * Checks the requests that ChatService sends, how long its conversation list is kept, and when the
 * send sound is played. A table run against fake chat routes covers each operation's path, query,
 * body and repeat behaviour. The other tests count requests before and after
 * forgetConversations(), and refuse a share to see that it stays silent. RecordingSendSound stands
 * in for the real sound and counts the plays, so a test creates it before the first message is
 * sent.
 */
#include "services/api/chat/chat_service.h"

#include "models/conversation.h"
#include "models/message.h"
#include "support/api_service_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/chat_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/recording_send_sound.h"

#include <QJsonArray>

using testing_support::await;

namespace {

class ChatServiceTest : public ApiServiceTest {
protected:
    // The chat routes go in after the base set-up and give each test normal answers; the refusal
    // test replaces one of them.
    void SetUp() override
    {
        ApiServiceTest::SetUp();
        installChatRoutes(backend);
    }
};

TEST_F(ChatServiceTest, EveryOperationSendsItsRequest)
{
    ChatService &chat = ChatService::instance();
    RecordingSendSound sound;
    // Makes a check that the answer's first message belongs to the given conversation. An empty
    // list fails it, so a route answering with nothing can't pass unnoticed. The id is captured by
    // value, because the outer call has returned long before the check runs.
    const auto messagesOf = [](qint64 conversationId) {
        return [conversationId](const QJsonValue &data) {
            const QJsonArray list = data.toObject().value("messages").toArray();
            return !list.isEmpty() && Message::fromJson(list.at(0).toObject()).conversationId == conversationId;
        };
    };
    // getMessages(10) and getMessagesAfter(10, 500) use the same path and differ only in the
    // query: page 1 with 50 per page against after_id 500 with limit 50. Kept answers must be told
    // apart by the query too, or one call would get the other's messages. Reads are
    // Repeat::Shared, including getOrCreateConversation, which is a GET; markRead and sendMessage
    // go out again each time.
    expectCalls({
        {"conversations",
         [&] { return chat.getConversations(); },
         {"GET", "/chat/sessions", {{"page", "1"}, {"per_page", "30"}}, std::nullopt},
         Repeat::Shared,
         answerHolds("conversations", true)},
        {"messages",
         [&] { return chat.getMessages(10); },
         {"GET", "/chat/conversations/10/messages", {{"page", "1"}, {"per_page", "50"}}, std::nullopt},
         Repeat::Shared,
         messagesOf(10)},
        {"messages after, same path",
         [&] { return chat.getMessagesAfter(10, 500); },
         {"GET", "/chat/conversations/10/messages", {{"after_id", "500"}, {"limit", "50"}}, std::nullopt},
         Repeat::Shared,
         messagesOf(10)},
        {"messages around",
         [&] { return chat.getMessagesAround(10, 500); },
         {"GET",
          "/chat/conversations/10/messages/around",
          {{"target_id", "500"}, {"before", "20"}, {"after", "20"}},
          std::nullopt},
         Repeat::Shared,
         messagesOf(10)},
        {"batch in the caller's order",
         [&] {
        // The ids are deliberately unsorted: conv_ids must read "3,1,2", and sorting them to
        // "1,2,3" would fail the row.
        return chat.getBatchMessages({3, 1, 2});
         },
         {"GET", "/chat/messages/batch", {{"conv_ids", "3,1,2"}, {"per_page", "30"}}, std::nullopt},
         Repeat::Shared,
         [](const QJsonValue &data) {
        // Collects the conversation ids from the answer to check that they too come back in the
        // order asked for.
        QList<qint64> ids;
        for (const QJsonValue &conversation : data.toObject().value("conversations").toArray())
            ids << conversation.toObject().value("conversation_id").toInteger();
        return ids == QList<qint64>{3, 1, 2};
        }},
                {"empty batch is still sent",
                 [&] { return chat.getBatchMessages({}); },
                 {"GET", "/chat/messages/batch", {{"conv_ids", ""}, {"per_page", "30"}}, std::nullopt},
                 Repeat::Shared,
                 answerHolds("conversations")},
                {"mark read",
                 [&] { return chat.markRead(10); },
                 {"POST", "/chat/conversations/10/mark-read", {}, std::nullopt},
                 Repeat::SentAgain,
                 answerHolds("marked")},
                {"user status",
                 [&] { return chat.getUserStatus(11); },
                 {"GET", "/chat/users/11/status", {}, std::nullopt},
                 Repeat::Shared,
                 answerHolds("is_online")},
                {"conversation with a user",
                 [&] { return chat.getOrCreateConversation(11); },
                 {"GET", "/chat/conversations/11", {}, std::nullopt},
                 Repeat::Shared,
                 [](const QJsonValue &data) { return Conversation::fromJson(data.toObject()).id == 110; }},
                {"share without media",
                 [&] { return chat.sendMessage(10, QStringLiteral("看这个"), std::nullopt, 77); },
                 {"POST",
                  "/chat/conversations/10/messages",
                  {},
                  QJsonObject{{"content", "看这个"}, {"message_type", "post"}, {"related_id", 77}}},
                 Repeat::SentAgain,
                 answerHolds("related_id")},
                {"share with empty media",
                 [&] { return chat.sendMessage(10, QStringLiteral("看这个"), QString(""), 77); },
                 {"POST",
                  "/chat/conversations/10/messages",
                  {},
                  QJsonObject{{"content", "看这个"}, {"message_type", "post"}, {"media_url", ""}, {"related_id", 77}}},
                 Repeat::SentAgain,
                 answerHolds("media_url")},
        });
    // Only the two share rows send a message. Four plays mean that each row sent twice, in line
    // with Repeat::SentAgain, with one sound per accepted message; markRead is a POST as well but
    // adds none.
    EXPECT_EQ(sound.plays, 4);
}

// The list is kept for a while like every read; once the user has read a
// conversation (or a message came) the next read of the list asks again.
TEST_F(ChatServiceTest, AForgottenConversationListIsAskedForAgainAndOtherReadsStayKept)
{
    ChatService &chat = ChatService::instance();
    // Reads the list and one conversation's messages together, so that the list can be forgotten
    // while the messages show whether anything else was dropped.
    const auto readBoth = [&] {
        await(chat.getConversations());
        await(chat.getMessages(10));
    };
    const auto sent = [&](const QString &path) { return backend.requestsTo("GET", path).size(); };
    readBoth();
    // The second round has to be answered from what was kept, which leaves the count at 1.
    readBoth();
    ASSERT_EQ(sent("/chat/sessions"), 1) << "kept";

    // Drops the remembered list without sending anything itself; the new request goes out with the
    // next read.
    chat.forgetConversations();
    readBoth();
    readBoth();
    EXPECT_EQ(sent("/chat/sessions"), 2) << "asked once more, then kept again";
    // Four reads of these messages, two before and two after the list was forgotten, still add up
    // to one request.
    EXPECT_EQ(sent("/chat/conversations/10/messages"), 1) << "a conversation's messages keep their answer";
}

TEST_F(ChatServiceTest, ARefusedShareIsReturnedWithoutTheSendSound)
{
    RecordingSendSound sound;
    // Replaces the normal reply for POSTs below /chat/conversations/, the path that sendMessage
    // uses, with a 403 and an error body.
    backend.route("POST", "/chat/conversations/*",
                  FakeReply::json(FakeRecords::errorBody("BLOCKED", "对方已将你拉黑"), 403));
    const RawApiResponse refused =
        await(ChatService::instance().sendMessage(10, QStringLiteral("看这个"), std::nullopt, 77));
    EXPECT_FALSE(refused.success);
    // The server's own sentence comes back in the answer, so the caller can show why the share was
    // refused.
    EXPECT_EQ(refused.message, "对方已将你拉黑");
    // The sound has to wait for the server's answer: played on sending, it would already have been
    // counted here.
    EXPECT_EQ(sound.plays, 0);
}

} // namespace
