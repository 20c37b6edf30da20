/*
 * Checks the requests of CommunityApiService with one table handed to the fixture's expectCalls.
 * Each row joins a call with the expected method, path, query and body, the repeat behaviour and a
 * predicate on the answer's data. The fake backend's community routes provide the answers those
 * predicates inspect. Most rows pin rules about optional values, namely when an empty or absent
 * argument is left out and when it is still sent.
 */
#include "services/api/community_api_service.h"

#include "models/community.h"
#include "support/api_service_fixture.h"
#include "support/fake_backend/community_routes.h"

#include <QJsonArray>

namespace {

using CommunityApiServiceTest = ApiServiceTest;

// Rows with std::nullopt as body expect none, while QJsonObject{} expects an empty object. Leaving
// a community sends no body, but joining without a message sends the empty object, and an empty
// message gives that same request.
TEST_F(CommunityApiServiceTest, EveryOperationSendsItsRequest)
{
    // The routes come first, because the predicates need real answers: the detail row, for
    // instance, decodes the data and wants id 3.
    installCommunityRoutes(backend);
    // The service is a shared instance, so it is held by reference and not copied.
    CommunityApiService &communities = CommunityApiService::instance();
    // Joining, banning, approving and rejecting are confirmed by an answer with "status".
    const auto done = answerHolds("status");
    // Operations that remove something, such as disbanding, leaving, kicking, unbanning and
    // recalling, answer with "message" instead.
    const auto deleted = answerHolds("message");
    // The three chat reads share this check, since the newest, older and surrounding messages come
    // back under the same key.
    const auto messages = answerHolds("messages", true);
    // The same object is passed to create and expected as the body, so the service must send the
    // fields unchanged.
    const QJsonObject fields{{"name", "漫画社"}, {"description", "画画"}, {"join_mode", "approval"}};
    // Two of the optional values are empty strings, one is an empty list and two are absent. All
    // five must be missing from the body, leaving just content and message_type.
    CommunityApiService::ChatMessage bare{"你好", "text", QString(""), QString(""), QList<qint64>{}, {}, {}};
    // Members are filled by position: content, type, client id, media, mentions, quoted message,
    // related id. The quote comes before the related id, so 88 must arrive as quote_message_id and
    // 77 as related_id; swapping them would still compile.
    CommunityApiService::ChatMessage full{"看", "post", "c-1", "a.png", QList<qint64>{2, 3}, 88, 77};
    // Dropping empty values is not a general rule: an empty keyword disappears from the list
    // query, yet an empty ban reason is sent as "". Chat without a message id sends only limit=50,
    // while 500 adds before_id=500. The surrounding read defaults to 20 messages on each side.
    // Every row expects Repeat::SentAgain, reads included. The lambdas capture by reference, so
    // the locals above must stay alive until this call returns.
    expectCalls({
        {"list", [&] { return communities.list(20, QString("漫")); },
         {"GET", "/communities", {{"limit", "20"}, {"offset", "0"}, {"keyword", "漫"}}, std::nullopt},
         Repeat::SentAgain, answerHolds("communities", true)},
        {"list, empty keyword", [&] { return communities.list(20, QString("")); },
         {"GET", "/communities", {{"limit", "20"}, {"offset", "0"}}, std::nullopt}, Repeat::SentAgain,
         answerHolds("communities", true)},
        {"mine", [&] { return communities.getMy(); }, {"GET", "/communities/my", {{"manage_only", "false"}}, std::nullopt},
         Repeat::SentAgain, answerHolds("communities", true)},
        {"detail", [&] { return communities.getDetail(3); }, {"GET", "/communities/3", {}, std::nullopt},
         Repeat::SentAgain, [](const QJsonValue &data) { return Community::fromJson(data.toObject()).id == 3; }},
        {"create", [&] { return communities.create(fields); }, {"POST", "/communities", {}, fields}, Repeat::SentAgain,
         answerHolds("join_mode")},
        {"disband", [&] { return communities.disband(3); }, {"DELETE", "/communities/3", {}, std::nullopt},
         Repeat::SentAgain, deleted},
        {"join without message", [&] { return communities.join(3, std::nullopt); },
         {"POST", "/communities/3/join", {}, QJsonObject{}}, Repeat::SentAgain, done},
        {"join with empty message", [&] { return communities.join(3, QString("")); },
         {"POST", "/communities/3/join", {}, QJsonObject{}}, Repeat::SentAgain, done},
        {"join with message", [&] { return communities.join(3, QString("想加入")); },
         {"POST", "/communities/3/join", {}, QJsonObject{{"message", "想加入"}}}, Repeat::SentAgain, done},
        {"leave", [&] { return communities.leave(3); }, {"DELETE", "/communities/3/members/me", {}, std::nullopt},
         Repeat::SentAgain, deleted},
        {"members", [&] { return communities.getMembers(3); },
         {"GET", "/communities/3/members", {{"limit", "50"}, {"offset", "0"}}, std::nullopt}, Repeat::SentAgain,
         answerHolds("members", true)},
        {"kick", [&] { return communities.kick(3, 2); }, {"DELETE", "/communities/3/members/2", {}, std::nullopt},
         Repeat::SentAgain, deleted},
        {"set role", [&] { return communities.setRole(3, 2, QStringLiteral("admin")); },
         {"PUT", "/communities/3/members/2", {}, QJsonObject{{"role", "admin"}}}, Repeat::SentAgain,
         answerHolds("role")},
        {"bans", [&] { return communities.getBans(3); }, {"GET", "/communities/3/bans", {}, std::nullopt},
         Repeat::SentAgain, answerHolds("bans", true)},
        {"ban with empty reason", [&] { return communities.banUser(3, 9, QStringLiteral("")); },
         {"POST", "/communities/3/bans", {}, QJsonObject{{"user_id", 9}, {"reason", ""}}}, Repeat::SentAgain, done},
        {"unban", [&] { return communities.unbanUser(3, 9); }, {"DELETE", "/communities/3/bans/9", {}, std::nullopt},
         Repeat::SentAgain, deleted},
        {"announcements", [&] { return communities.getAnnouncements(3); },
         {"GET", "/communities/3/announcements", {}, std::nullopt}, Repeat::SentAgain,
         answerHolds("announcements", true)},
        {"announce", [&] { return communities.createAnnouncement(3, QStringLiteral("通知"), QStringLiteral("周六活动"), true); },
         {"POST", "/communities/3/announcements", {},
          QJsonObject{{"title", "通知"}, {"content", "周六活动"}, {"is_pinned", true}}},
         Repeat::SentAgain, answerHolds("is_pinned")},
        {"delete announcement", [&] { return communities.deleteAnnouncement(3, 1); },
         {"DELETE", "/communities/3/announcements/1", {}, std::nullopt}, Repeat::SentAgain, deleted},
        {"join requests", [&] { return communities.getJoinRequests(3); },
         {"GET", "/communities/3/join-requests", {{"limit", "50"}, {"offset", "0"}}, std::nullopt}, Repeat::SentAgain,
         answerHolds("requests", true)},
        {"approve", [&] { return communities.approveJoin(3, 41); },
         {"POST", "/communities/3/join-requests/41/approve", {}, std::nullopt}, Repeat::SentAgain, done},
        {"reject", [&] { return communities.rejectJoin(3, 41); },
         {"POST", "/communities/3/join-requests/41/reject", {}, std::nullopt}, Repeat::SentAgain, done},
        {"hot posts", [&] { return communities.getHotPosts(3); },
         {"GET", "/communities/3/hot-posts", {{"limit", "20"}}, std::nullopt}, Repeat::SentAgain,
         answerHolds("posts", true)},
        {"newest chat", [&] { return communities.getChat(3, std::nullopt); },
         {"GET", "/communities/3/chat", {{"limit", "50"}}, std::nullopt}, Repeat::SentAgain, messages},
        {"older chat", [&] { return communities.getChat(3, 500); },
         {"GET", "/communities/3/chat", {{"limit", "50"}, {"before_id", "500"}}, std::nullopt}, Repeat::SentAgain,
         messages},
        {"around", [&] { return communities.getMessagesAround(3, 500); },
         {"GET", "/communities/3/chat/messages/around", {{"target_id", "500"}, {"before", "20"}, {"after", "20"}},
          std::nullopt},
         Repeat::SentAgain, messages},
        {"send, empty optionals left out", [&] { return communities.sendMessage(3, bare); },
         {"POST", "/communities/3/chat/messages", {}, QJsonObject{{"content", "你好"}, {"message_type", "text"}}},
         Repeat::SentAgain, answerHolds("message")},
        {"send, everything", [&] { return communities.sendMessage(3, full); },
         {"POST", "/communities/3/chat/messages", {},
          QJsonObject{{"content", "看"},
                      {"message_type", "post"},
                      {"media_url", "a.png"},
                      {"related_id", 77},
                      {"mention_user_ids", QJsonArray{2, 3}},
                      {"quote_message_id", 88},
                      {"client_msg_id", "c-1"}}},
         Repeat::SentAgain, answerHolds("message")},
        {"recall", [&] { return communities.recallMessage(3, 500); },
         {"DELETE", "/communities/3/chat/messages/500", {}, std::nullopt}, Repeat::SentAgain, deleted},
    });
}

} // namespace
