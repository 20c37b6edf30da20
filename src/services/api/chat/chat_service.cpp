/*
 * Turns chat operations into requests on the shared ApiClient. Reads go through getDeduped with
 * their page sizes fixed here, while marking as read and sending go through post. Sending also
 * starts a sound when it succeeds; the other operations only pass the raw answer back.
 */
#include "services/api/chat/chat_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"
#include "services/chat/send_sound.h"

#include <QJsonObject>
#include <QStringList>

namespace {

// Shared front part of the conversation paths: id 12 gives /chat/conversations/12, to which
// callers add endings such as /messages.
QString conversationPath(qint64 conversationId)
{
    return "/chat/conversations/" + QString::number(conversationId);
}

} // namespace

ChatService &ChatService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> ChatService::getConversations()
{
    const QVariantMap query{{"page", 1}, {"per_page", 30}};
    co_return co_await _api.getDeduped(QStringLiteral("/chat/sessions"), false, query);
}

// Must name the same path as getConversations, or the reads made there would not be the ones
// forgotten.
void ChatService::forgetConversations()
{
    _api.forgetReadsOf(QStringLiteral("/chat/sessions"));
}

QCoro::Task<RawApiResponse> ChatService::getMessages(qint64 conversationId, int page)
{
    const QVariantMap query{{"page", page}, {"per_page", 50}};
    co_return co_await _api.getDeduped(conversationPath(conversationId) + "/messages", false, query);
}

// Uses the same path as getMessages; only the query tells the two apart, with after_id and limit
// in place of page and per_page.
QCoro::Task<RawApiResponse> ChatService::getMessagesAfter(qint64 conversationId, qint64 messageId)
{
    const QVariantMap query{{"after_id", messageId}, {"limit", 50}};
    co_return co_await _api.getDeduped(conversationPath(conversationId) + "/messages", false, query);
}

QCoro::Task<RawApiResponse> ChatService::getMessagesAround(qint64 conversationId, qint64 targetMessageId)
{
    const QVariantMap query{{"target_id", targetMessageId}, {"before", 20}, {"after", 20}};
    co_return co_await _api.getDeduped(conversationPath(conversationId) + "/messages/around", false, query);
}

// The ids travel as one comma-joined value in the order given: 3 and 7 become conv_ids "3,7". An
// empty list still sends the request, with an empty conv_ids.
QCoro::Task<RawApiResponse> ChatService::getBatchMessages(QList<qint64> conversationIds)
{
    QStringList ids;
    for (const qint64 id : std::as_const(conversationIds))
        ids << QString::number(id);
    const QVariantMap query{{"conv_ids", ids.join(QLatin1Char(','))}, {"per_page", 30}};
    co_return co_await _api.getDeduped(QStringLiteral("/chat/messages/batch"), false, query);
}

QCoro::Task<RawApiResponse> ChatService::markRead(qint64 conversationId)
{
    co_return co_await _api.post(conversationPath(conversationId) + "/mark-read");
}

QCoro::Task<RawApiResponse> ChatService::getUserStatus(qint64 userId)
{
    co_return co_await _api.getDeduped("/chat/users/" + QString::number(userId) + "/status");
}

// The last part of the path is the other user's id here, whereas the message and mark-read calls
// put a conversation id in the same place. The two kinds of id are both qint64, so the compiler
// cannot catch a mix-up.
QCoro::Task<RawApiResponse> ChatService::getOrCreateConversation(qint64 otherUserId)
{
    co_return co_await _api.getDeduped(conversationPath(otherUserId));
}

QCoro::Task<RawApiResponse> ChatService::sendMessage(qint64 conversationId, QString content,
                                                     std::optional<QString> mediaUrl, qint64 relatedPostId)
{
    QJsonObject body{{"content", content}, {"message_type", "post"}, {"related_id", relatedPostId}};
    // Without a media URL the key is absent from the body, not null. An empty URL that is present
    // is still sent.
    if (mediaUrl)
        body.insert("media_url", *mediaUrl);
    RawApiResponse response = co_await _api.post(conversationPath(conversationId) + "/messages", body);
    // The sound waits for the server's answer, so a failed send stays silent. The caller gets the
    // response in both cases.
    if (response.success)
        SendSound::start();
    co_return response;
}
