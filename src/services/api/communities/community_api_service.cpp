/*
 * Maps each community action to one REST call on the ApiClient given at construction and returns
 * the raw answer without reading it. Paths come from communityPath and idPart, and the chat body
 * from chatMessageBody, so the methods mostly choose verb, path and parameters. Every endpoint
 * method is a coroutine that awaits its request, which keeps its arguments, query and body alive
 * in the coroutine frame until the answer is there. Page sizes are mostly fixed here, and the
 * offset is 0 wherever one is sent.
 */
#include "services/api/communities/community_api_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonArray>

namespace {

// With an empty `rest` the path names the community itself: 5 gives "/communities/5", and 5 with
// "/members" gives "/communities/5/members". `rest` must bring its own leading slash.
QString communityPath(qint64 communityId, const QString &rest = QString())
{
    return "/communities/" + QString::number(communityId) + rest;
}

// Carries the leading slash so that it can follow a collection name: "/members" + idPart(9) is
// "/members/9".
QString idPart(qint64 id)
{
    return "/" + QString::number(id);
}

QJsonObject chatMessageBody(const CommunityApiService::ChatMessage &message)
{
    // These two keys are sent even when empty; the others appear only when they hold something.
    QJsonObject body{{"content", message.content}, {"message_type", message.messageType}};
    // An empty text counts as missing, so a sender may pass one without the server seeing a blank
    // "media_url". The same goes for the client message id and for an empty mention list.
    if (message.mediaUrl && !message.mediaUrl->isEmpty())
        body.insert("media_url", *message.mediaUrl);
    // Ids are tested only for being set, so a set 0 is sent; leave the optional unset to send no
    // id.
    if (message.relatedId)
        body.insert("related_id", *message.relatedId);
    if (message.mentionUserIds && !message.mentionUserIds->isEmpty()) {
        QJsonArray ids;
        for (const qint64 id : std::as_const(*message.mentionUserIds))
            ids.append(id);
        body.insert("mention_user_ids", ids);
    }
    if (message.quoteMessageId)
        body.insert("quote_message_id", *message.quoteMessageId);
    if (message.clientMsgId && !message.clientMsgId->isEmpty())
        body.insert("client_msg_id", *message.clientMsgId);
    return body;
}

} // namespace

CommunityApiService &CommunityApiService::instance()
{
    // Hands the static pointer itself to the helper, so the shared service lives in `_instance`
    // and not in a local of this function.
    return sharedApiService(_instance);
}

QCoro::Task<RawApiResponse> CommunityApiService::list(int limit, std::optional<QString> keyword)
{
    // The offset is fixed, so a caller sees more communities only by raising `limit`, not by
    // paging.
    QVariantMap query{{"limit", limit}, {"offset", 0}};
    if (keyword && !keyword->isEmpty())
        query.insert("keyword", *keyword);
    co_return co_await _api.get(QStringLiteral("/communities"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::getMy()
{
    // Callers cannot change this flag; it goes out as false on every call.
    const QVariantMap query{{"manage_only", false}};
    co_return co_await _api.get(QStringLiteral("/communities/my"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::getDetail(qint64 communityId)
{
    co_return co_await _api.get(communityPath(communityId));
}

QCoro::Task<RawApiResponse> CommunityApiService::create(QJsonObject fields)
{
    co_return co_await _api.post(QStringLiteral("/communities"), fields);
}

QCoro::Task<RawApiResponse> CommunityApiService::disband(qint64 communityId)
{
    co_return co_await _api.delete_(communityPath(communityId));
}

QCoro::Task<RawApiResponse> CommunityApiService::join(qint64 communityId, std::optional<QString> message)
{
    // Without a message the body is an empty object, not one with an empty "message".
    QJsonObject body;
    if (message && !message->isEmpty())
        body.insert("message", *message);
    co_return co_await _api.post(communityPath(communityId, "/join"), body);
}

QCoro::Task<RawApiResponse> CommunityApiService::leave(qint64 communityId)
{
    // "me" stands in for the user id, so leaving needs no id of one's own; kick() deletes from the
    // same collection with an explicit id.
    co_return co_await _api.delete_(communityPath(communityId, "/members/me"));
}

QCoro::Task<RawApiResponse> CommunityApiService::getMembers(qint64 communityId, int limit)
{
    const QVariantMap query{{"limit", limit}, {"offset", 0}};
    co_return co_await _api.get(communityPath(communityId, "/members"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::kick(qint64 communityId, qint64 userId)
{
    co_return co_await _api.delete_(communityPath(communityId, "/members" + idPart(userId)));
}

QCoro::Task<RawApiResponse> CommunityApiService::setRole(qint64 communityId, qint64 userId, QString role)
{
    // The role name is passed through unchecked, so an unknown one is for the server to refuse.
    const QJsonObject body{{"role", role}};
    co_return co_await _api.put(communityPath(communityId, "/members" + idPart(userId)), body);
}

QCoro::Task<RawApiResponse> CommunityApiService::getBans(qint64 communityId)
{
    co_return co_await _api.get(communityPath(communityId, "/bans"));
}

QCoro::Task<RawApiResponse> CommunityApiService::banUser(qint64 communityId, qint64 userId, QString reason)
{
    // The user id travels in the body here but in the path in unbanUser(). An empty reason is
    // still sent, unlike an empty join message.
    const QJsonObject body{{"user_id", userId}, {"reason", reason}};
    co_return co_await _api.post(communityPath(communityId, "/bans"), body);
}

QCoro::Task<RawApiResponse> CommunityApiService::unbanUser(qint64 communityId, qint64 userId)
{
    co_return co_await _api.delete_(communityPath(communityId, "/bans" + idPart(userId)));
}

QCoro::Task<RawApiResponse> CommunityApiService::getAnnouncements(qint64 communityId)
{
    co_return co_await _api.get(communityPath(communityId, "/announcements"));
}

QCoro::Task<RawApiResponse> CommunityApiService::createAnnouncement(qint64 communityId, QString title, QString content,
                                                                    bool pinned)
{
    const QJsonObject body{{"title", title}, {"content", content}, {"is_pinned", pinned}};
    co_return co_await _api.post(communityPath(communityId, "/announcements"), body);
}

QCoro::Task<RawApiResponse> CommunityApiService::deleteAnnouncement(qint64 communityId, qint64 announcementId)
{
    co_return co_await _api.delete_(communityPath(communityId, "/announcements" + idPart(announcementId)));
}

QCoro::Task<RawApiResponse> CommunityApiService::getJoinRequests(qint64 communityId)
{
    // Covers the first 50 requests only; later ones come into reach as earlier ones leave the
    // server's list.
    const QVariantMap query{{"limit", 50}, {"offset", 0}};
    co_return co_await _api.get(communityPath(communityId, "/join-requests"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::approveJoin(qint64 communityId, qint64 requestId)
{
    // Takes the id of the join request, not of the user who made it. The path alone carries the
    // decision, so there is no body.
    co_return co_await _api.post(communityPath(communityId, "/join-requests" + idPart(requestId) + "/approve"));
}

QCoro::Task<RawApiResponse> CommunityApiService::rejectJoin(qint64 communityId, qint64 requestId)
{
    co_return co_await _api.post(communityPath(communityId, "/join-requests" + idPart(requestId) + "/reject"));
}

QCoro::Task<RawApiResponse> CommunityApiService::getHotPosts(qint64 communityId)
{
    const QVariantMap query{{"limit", 20}};
    co_return co_await _api.get(communityPath(communityId, "/hot-posts"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::getChat(qint64 communityId, std::optional<qint64> beforeId)
{
    // To page back, pass the smallest message id already held: with messages 101 to 150 loaded,
    // before_id=101 asks for up to 50 older ones.
    QVariantMap query{{"limit", 50}};
    if (beforeId)
        query.insert("before_id", *beforeId);
    co_return co_await _api.get(communityPath(communityId, "/chat"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::getMessagesAround(qint64 communityId, qint64 targetMessageId)
{
    // Asks for 20 messages on either side of the target, for jumping to a message that lies
    // outside the loaded stretch.
    const QVariantMap query{{"target_id", targetMessageId}, {"before", 20}, {"after", 20}};
    co_return co_await _api.get(communityPath(communityId, "/chat/messages/around"), query);
}

QCoro::Task<RawApiResponse> CommunityApiService::sendMessage(qint64 communityId, ChatMessage message)
{
    // The message is a copy owned by this coroutine, so the caller may change or drop its own one
    // right after the call.
    co_return co_await _api.post(communityPath(communityId, "/chat/messages"), chatMessageBody(message));
}

QCoro::Task<RawApiResponse> CommunityApiService::recallMessage(qint64 communityId, qint64 messageId)
{
    co_return co_await _api.delete_(communityPath(communityId, "/chat/messages" + idPart(messageId)));
}
