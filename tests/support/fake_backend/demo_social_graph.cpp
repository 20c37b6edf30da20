/*
 * Serves friends, friend requests and blocks from one in-memory graph that the route handlers
 * share. Lists store bare user ids, and the user records are built through userJson when a reply
 * is made, so a change by one route shows in the next answer of the others. Requests are kept from
 * the demo user's point of view, in separate received and sent lists, and sender and receiver are
 * worked out again for each reply.
 */
#include "support/fake_backend/demo_social_graph.h"

#include "support/fake_backend/fake_backend.h"

#include <QJsonArray>
#include <QList>

#include <algorithm>
#include <memory>

namespace {

// A pending request; the demo user is the implied other side, and the list it sits in tells the
// direction. The date is a bare pointer, so it must point to text that outlives the graph, such as
// a literal.
struct Request {
    qint64 id;
    qint64 otherUserId;
    const char *createdAt;
};

struct Graph {
    QList<qint64> friends{2, 3, 5, 6};
    QList<Request> received{{501, 7, "2026-12-14T09:30:00"}, {502, 8, "2026-12-13T12:00:00"}};
    QList<Request> sent{{503, 9, "2026-12-12T20:15:00"}};
    QList<qint64> blocked{10, 11};
    // Incremented before use, so the first request sent gets id 601, clear of the preset 501 to
    // 503.
    qint64 nextRequestId = 600;
};

// Reads one path segment as a number, counting from the right: for "/friends/request/501/accept",
// -1 is "accept" and -2 is "501". Text that is not a number gives 0.
qint64 lastSegment(const QString &path, int fromEnd = -1)
{
    return path.section(QLatin1Char('/'), fromEnd, fromEnd).toLongLong();
}

} // namespace

void installDemoSocialGraph(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson)
{
    auto graph = std::make_shared<Graph>();
    // The incoming flag must fit the list passed in: it decides which side the demo user takes,
    // while "user" is the other person either way. An empty list still yields a "requests" array.
    const auto requestsJson = [userJson, demoUserId](const QList<Request> &requests, bool incoming) {
        QJsonArray list;
        for (const Request &request : requests)
            list.append(QJsonObject{{"id", request.id},
                                    {"sender_id", incoming ? request.otherUserId : demoUserId},
                                    {"receiver_id", incoming ? demoUserId : request.otherUserId},
                                    {"status", "pending"},
                                    {"user", userJson(request.otherUserId)},
                                    {"created_at", QString::fromLatin1(request.createdAt)}});
        return QJsonObject{{"requests", list}};
    };
    const auto usersJson = [userJson](const QList<qint64> &ids) {
        QJsonArray list;
        for (const qint64 id : ids)
            list.append(userJson(id));
        return list;
    };

    // Removing a friend; registered before the request routes, which share its prefix.
    backend.route("DELETE", "/friends/*", [graph](const RecordedRequest &request) {
        // An id that is not a friend removes nothing and gets the same success reply.
        graph->friends.removeAll(lastSegment(request.path));
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已删除好友")}});
    });
    backend.route("GET", "/friends/status/*", [graph, demoUserId](const RecordedRequest &request) {
        const qint64 other = lastSegment(request.path);
        // Friendship is looked up first, so it hides a request still pending with the same user.
        if (graph->friends.contains(other))
            return FakeReply::json(QJsonObject{{"status", "accepted"}});
        // Received requests are searched before sent ones; with one in both directions, the
        // incoming one is reported.
        for (const bool incoming : {true, false}) {
            for (const Request &pending : incoming ? graph->received : graph->sent) {
                if (pending.otherUserId != other)
                    continue;
                const QJsonObject friendship{{"id", pending.id},
                                             {"sender_id", incoming ? other : demoUserId},
                                             {"receiver_id", incoming ? demoUserId : other},
                                             {"status", "pending"}};
                return FakeReply::json(QJsonObject{{"status", "pending"}, {"friendship", friendship}});
            }
        }
        return FakeReply::json(QJsonObject{{"status", "none"}});
    });
    backend.route("GET", "/friends/count/*", [graph, demoUserId](const RecordedRequest &request) {
        const qint64 id = lastSegment(request.path);
        // The demo user's count is the live list size. Others get a made-up number that stays the
        // same for an id: user 7 gives 49 % 40 = 9, plus 3, so 12.
        const qint64 count = id == demoUserId ? graph->friends.size() : 3 + id * 7 % 40;
        return FakeReply::json(QJsonObject{{"user_id", id}, {"friend_count", count}});
    });
    backend.route("POST", "/friends/request", [graph, demoUserId](const RecordedRequest &request) {
        const qint64 other = request.json().value("receiver_id").toInteger();
        const qint64 id = ++graph->nextRequestId;
        graph->sent.append(Request{id, other, "2026-12-15T08:00:00"});
        return FakeReply::json(QJsonObject{
            {"message", QStringLiteral("好友请求已发送")},
            {"friendship",
             QJsonObject{{"id", id}, {"sender_id", demoUserId}, {"receiver_id", other}, {"status", "pending"}}}});
    });
    // Without a trailing "*" this matches the bare "/friends/" path and leaves the longer ones to
    // their own routes.
    backend.route("GET", "/friends/", [graph, usersJson](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"friends", usersJson(graph->friends)}, {"total", graph->friends.size()}});
    });
    backend.route("GET", "/friends/requests/received", [graph, requestsJson](const RecordedRequest &) {
        return FakeReply::json(requestsJson(graph->received, true));
    });
    backend.route("GET", "/friends/requests/sent", [graph, requestsJson](const RecordedRequest &) {
        return FakeReply::json(requestsJson(graph->sent, false));
    });
    // Covers accepting and rejecting, as the id stands before the action word. Sending a request
    // posts to "/friends/request" with no further slash, which this prefix does not match.
    backend.route("POST", "/friends/request/*", [graph](const RecordedRequest &request) {
        const qint64 id = lastSegment(request.path, -2);
        const auto found = std::find_if(graph->received.cbegin(), graph->received.cend(),
                                        [id](const Request &r) { return r.id == id; });
        if (found == graph->received.cend())
            return FakeReply::json(QJsonObject{{"detail", QStringLiteral("好友申请不存在")}}, 404);
        // Any ending other than "/accept" counts as a rejection.
        const bool accepted = request.path.endsWith(QLatin1String("/accept"));
        if (accepted)
            graph->friends.append(found->otherUserId);
        // Must come after the friend is added: removing the entry invalidates the iterator that
        // supplies the other user's id.
        graph->received.removeIf([id](const Request &r) { return r.id == id; });
        return FakeReply::json(QJsonObject{{"id", id}, {"status", accepted ? "accepted" : "rejected"}});
    });
    backend.route("DELETE", "/friends/request/*", [graph](const RecordedRequest &request) {
        const qint64 id = lastSegment(request.path);
        // Searches sent requests alone, so the id of a received one leaves the graph unchanged.
        graph->sent.removeIf([id](const Request &r) { return r.id == id; });
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已取消")}});
    });
    backend.route("GET", "/blocks", [graph, usersJson](const RecordedRequest &) {
        return FakeReply::json(
            QJsonObject{{"blocked_users", usersJson(graph->blocked)}, {"total", graph->blocked.size()}});
    });
    backend.route("POST", "/blocks", [graph](const RecordedRequest &request) {
        const qint64 id = request.json().value("user_id").toInteger();
        // Keeps an id from being listed twice when the same user is blocked again.
        if (!graph->blocked.contains(id))
            graph->blocked.append(id);
        // Blocking also ends the friendship, and unblocking does not bring it back.
        graph->friends.removeAll(id);
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已拉黑")}});
    });
    backend.route("DELETE", "/blocks/*", [graph](const RecordedRequest &request) {
        graph->blocked.removeAll(lastSegment(request.path));
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已取消拉黑")}});
    });
}
