/*
 * Registers canned answers for the friend and notification endpoints on a FakeBackend. Friend
 * reads go through one function that picks the reply by path, and friend writes answer without
 * storing anything, so a request that was sent or accepted does not alter the lists. Two things
 * last between requests, both in shared pointers held by the handlers: the counter for new friend
 * request ids and the notification settings.
 */
#include "support/fake_backend/social_routes.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <QJsonArray>

#include <memory>

namespace {

QJsonObject socialMessage(const QString &text)
{
    return {{"message", text}};
}

// `user` is the other party: the sender of a received request, the receiver of a sent one.
QJsonObject friendRequest(qint64 id, qint64 senderId, qint64 receiverId)
{
    // Request 31 from user 12 to the signed-in user shows user 12; request 32 from the signed-in
    // user to 13 shows 13.
    const qint64 otherUserId = senderId == FakeRecords::signedInUserId ? receiverId : senderId;
    return {{"id", id},
            {"user", FakeRecords::user(otherUserId)},
            {"sender_id", senderId},
            {"receiver_id", receiverId},
            {"sender", FakeRecords::user(senderId)},
            {"receiver", FakeRecords::user(receiverId)},
            {"status", "pending"},
            {"created_at", "2026-01-02T03:04:05"}};
}

// Count and status match by prefix because a user id follows. Any path not picked out here, a
// misspelt one included, gets the friend list.
FakeReply readFriends(const RecordedRequest &request)
{
    const QString &path = request.path;
    if (path.startsWith("/friends/count/"))
        return FakeReply::json(QJsonObject{{"user_id", FakeRecords::pathId(path)}, {"count", 2}});
    // "request_id" is present with the value null, which a client can tell from a missing key.
    if (path.startsWith("/friends/status/"))
        return FakeReply::json(QJsonObject{{"status", "none"}, {"request_id", QJsonValue()}});
    if (path == "/friends/requests/received")
        return FakeReply::json(
            QJsonObject{{"requests", QJsonArray{friendRequest(31, 12, FakeRecords::signedInUserId)}}});
    if (path == "/friends/requests/sent")
        return FakeReply::json(
            QJsonObject{{"requests", QJsonArray{friendRequest(32, FakeRecords::signedInUserId, 13)}}});
    // Recommendations come as a bare list.
    if (path == "/friends/recommendations")
        return FakeReply::json(QJsonArray{FakeRecords::user(14), FakeRecords::user(15)});
    return FakeReply::json(QJsonObject{{"friends", QJsonArray{FakeRecords::user(2), FakeRecords::user(3)}}});
}

void installFriends(FakeBackend &backend)
{
    auto nextRequestId = std::make_shared<qint64>(100);
    backend.route("GET", "/friends/*", readFriends);
    // The first request created gets id 101. A body without "receiver_id" gives receiver 0.
    backend.route("POST", "/friends/request", [nextRequestId](const RecordedRequest &request) {
        return FakeReply::json(friendRequest(++*nextRequestId, FakeRecords::signedInUserId,
                                             request.json().value("receiver_id").toInteger()));
    });
    backend.route("POST", "/friends/request/*", [](const RecordedRequest &request) {
        // Every ending other than "/accept" counts as a rejection. The id stands before that last
        // part of the path, hence the 1 passed to pathId().
        const bool accepted = request.path.endsWith("/accept");
        return FakeReply::json(
            QJsonObject{{"id", FakeRecords::pathId(request.path, 1)}, {"status", accepted ? "accepted" : "rejected"}});
    });
    backend.route("DELETE", "/friends/*", FakeReply::json(socialMessage("已删除")));
}

void installNotifications(FakeBackend &backend)
{
    // Shared by the GET and PUT handlers, so a change made by one is seen by the other.
    auto settings = std::make_shared<QJsonObject>(QJsonObject{{"likes", true}, {"comments", true}, {"follows", true}});
    backend.route("GET", "/notifications/*", [settings](const RecordedRequest &request) {
        if (request.path == "/notifications/unread-count")
            return FakeReply::json(QJsonObject{{"unread_count", 2}});
        if (request.path == "/notifications/settings")
            return FakeReply::json(*settings);
        // The same scheme as the post pages: page 1, or no page, gives 101 and 102, page 2 gives
        // 201 and 202. The unread count stays 2 even after a POST marks something read.
        const qint64 first = qMax(1, request.queryValue("page").toInt()) * 100;
        return FakeReply::json(QJsonObject{
            {"notifications", QJsonArray{FakeRecords::notification(first + 1), FakeRecords::notification(first + 2)}},
            {"unread_count", 2}});
    });
    backend.route("POST", "/notifications/*", FakeReply::json(socialMessage("已读")));
    backend.route("PUT", "/notifications/settings", [settings](const RecordedRequest &request) {
        // A partial update: sending only "likes" as false leaves "comments" and "follows" alone,
        // and the reply holds all the settings.
        const QJsonObject changes = request.json();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            settings->insert(it.key(), it.value());
        return FakeReply::json(*settings);
    });
}

} // namespace

void installSocialRoutes(FakeBackend &backend)
{
    installFriends(backend);
    installNotifications(backend);
}
