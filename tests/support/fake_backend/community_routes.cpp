/*
 * Simulates the community endpoints, mostly by computing replies from the request path instead of
 * keeping data. Reads go through one handler that splits the path into the community id and the
 * part after it, then picks a reply by that part. Writes echo the sent fields back with a fresh id
 * from a counter shared by the POST handlers. Nothing written is kept, so later reads return the
 * same records as before.
 */
#include "support/fake_backend/community_routes.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <QJsonArray>

#include <memory>

namespace {

QJsonObject communityMessage(const QString &text)
{
    return {{"message", text}};
}

// The role is the caller's choice, while the joining time is the same for each member, so it
// cannot be used to test sorting.
QJsonObject member(qint64 userId, const QString &role)
{
    return {
        {"user_id", userId}, {"role", role}, {"user", FakeRecords::user(userId)}, {"joined_at", "2026-01-02T03:04:05"}};
}

// Builds rows with rising ids and a different user for each: firstId 9998 and count 2 give ids
// 9998 and 9999 from users 2 and 3.
QJsonArray chatMessages(qint64 communityId, qint64 firstId, int count)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        QJsonObject row = FakeRecords::message(firstId + i, 0, 2 + i);
        row.insert("community_id", communityId);
        messages.append(row);
    }
    return messages;
}

// The part of a community path after "/communities/<id>".
QString subPath(const QString &path)
{
    // The search starts behind the 13 characters of the prefix, so it finds the slash after the
    // id. "/communities/3/chat" gives "/chat"; "/communities/3" has no further slash and gives an
    // empty string.
    const qsizetype afterId = path.indexOf('/', QStringLiteral("/communities/").size());
    return afterId < 0 ? QString() : path.mid(afterId);
}

FakeReply readCommunity(const RecordedRequest &request)
{
    const QString &path = request.path;
    // Must be tested before the id is read, since "my" stands where other paths have a number.
    if (path == "/communities/my")
        return FakeReply::json(QJsonObject{{"communities", QJsonArray{FakeRecords::community(3)}}});
    // The slash count of the rest is the number of segments behind the id: 0 for "/communities/3"
    // and 3 for "/communities/3/chat/messages/around".
    const qint64 id = FakeRecords::pathId(path, static_cast<int>(subPath(path).count('/')));
    const QString rest = subPath(path);
    if (rest == "/members")
        return FakeReply::json(
            QJsonObject{{"members", QJsonArray{member(FakeRecords::signedInUserId, "owner"), member(2, "member")}}});
    if (rest == "/bans")
        return FakeReply::json(QJsonObject{
            {"bans", QJsonArray{QJsonObject{{"user_id", 9}, {"reason", "刷屏"}, {"user", FakeRecords::user(9)}}}}});
    if (rest == "/announcements")
        return FakeReply::json(QJsonObject{
            {"announcements", QJsonArray{QJsonObject{
                                  {"id", 1}, {"title", "欢迎"}, {"content", "请遵守社区规则"}, {"is_pinned", true}}}}});
    if (rest == "/join-requests")
        return FakeReply::json(QJsonObject{
            {"requests", QJsonArray{QJsonObject{
                             {"id", 41}, {"user_id", 12}, {"user", FakeRecords::user(12)}, {"message", "想加入"}}}}});
    // The post id is derived from the community, so community 3 shows post 303 and community 4
    // shows post 304.
    if (rest == "/hot-posts")
        return FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(300 + id, 2)}}});
    // Returns the target between its two neighbours: target_id 50 gives messages 49, 50 and 51.
    if (rest == "/chat/messages/around")
        return FakeReply::json(
            QJsonObject{{"messages", chatMessages(id, request.queryValue("target_id").toLongLong() - 1, 3)}});
    if (rest == "/chat") {
        // Without before_id the newest messages are 9998 and 9999. Asking again with before_id
        // 9998 gives 9996 and 9997, and has_more stays true, so a client can keep paging back.
        const qint64 before = request.hasQuery("before_id") ? request.queryValue("before_id").toLongLong() : 10000;
        return FakeReply::json(QJsonObject{{"messages", chatMessages(id, before - 2, 2)}, {"has_more", true}});
    }
    // Reached by the plain community path and also by a sub path that matched none of the cases
    // above.
    return FakeReply::json(FakeRecords::community(id));
}

// The counter is raised before use, so the first id handed out is 70001. The sub path decides the
// reply; the community id itself is not looked at.
FakeReply writeCommunity(const RecordedRequest &request, const std::shared_ptr<qint64> &nextId)
{
    const QString rest = subPath(request.path);
    const QJsonObject sent = request.json();
    if (rest == "/chat/messages") {
        QJsonObject row = FakeRecords::message(++*nextId, 0, FakeRecords::signedInUserId);
        // Sent fields are laid over the default row, so the reply carries the client's own content
        // and a field missing from the request keeps its default.
        for (auto it = sent.begin(); it != sent.end(); ++it)
            row.insert(it.key(), it.value());
        return FakeReply::json(QJsonObject{{"message", row}});
    }
    if (rest == "/join")
        return FakeReply::json(QJsonObject{{"status", "pending"}});
    if (rest == "/announcements") {
        QJsonObject announcement = sent;
        // Inserted after the copy, so the new id wins over an id in the request body.
        announcement.insert("id", ++*nextId);
        return FakeReply::json(announcement);
    }
    return FakeReply::json(QJsonObject{{"status", "ok"}});
}

} // namespace

void installCommunityRoutes(FakeBackend &backend)
{
    // Shared ownership keeps the counter alive in the handlers after this function returns. Using
    // one counter for communities, messages and announcements keeps their new ids distinct.
    auto nextId = std::make_shared<qint64>(70000);
    backend.route(
        "GET", "/communities",
        FakeReply::json(QJsonObject{{"communities", QJsonArray{FakeRecords::community(3), FakeRecords::community(4)}},
                                    {"total", 2}}));
    backend.route("GET", "/communities/*", readCommunity);
    backend.route("POST", "/communities", [nextId](const RecordedRequest &request) {
        QJsonObject community = FakeRecords::community(++*nextId);
        const QJsonObject sent = request.json();
        for (auto it = sent.begin(); it != sent.end(); ++it)
            community.insert(it.key(), it.value());
        return FakeReply::json(community);
    });
    backend.route("POST", "/communities/*",
                  [nextId](const RecordedRequest &request) { return writeCommunity(request, nextId); });
    // Echoes the requested role without recording it; a later read of "/members" still lists the
    // same two roles.
    backend.route("PUT", "/communities/*", [](const RecordedRequest &request) {
        return FakeReply::json(
            QJsonObject{{"user_id", FakeRecords::pathId(request.path)}, {"role", request.json().value("role")}});
    });
    backend.route("DELETE", "/communities/*", FakeReply::json(communityMessage("操作成功")));
}
