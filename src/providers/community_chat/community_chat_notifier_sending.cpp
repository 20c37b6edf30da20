/*
 * Turns text, uploaded media and refused rows into local rows marked "sending", puts them in line,
 * and settles each one by the server's answer. New rows come from newLocalRow, and putInLine is
 * the shared entry for new and retried rows alike: it lists, records, previews and enqueues them.
 * From there a row is known by its client id, which sendWaiting uses to look it up again in the
 * current state before sending. The answer leads to acceptSent, to showFailed, or leaves the row
 * waiting. The account can end and the chat can be disposed during a wait, so the steps after one
 * check _accountEnded or mounted() before touching records or the list. The provider at the end
 * binds these steps to the app's own services.
 */
#include "platform/async/task_helpers.h"
#include "providers/auth/auth_provider.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "providers/community_chat/community_chat_rows.h"
#include "providers/community_chat/community_chat_unsent.h"
#include "providers/conversations/conversations_notifier.h"
#include "services/api/api_failure_message.h"
#include "services/api/chat/chat_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/send_sound.h"
#include "services/realtime/websocket_service.h"
#include "utils/app_date_utils.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// Also the reason markOptimisticFailed falls back on when it is given none.
const QString sendFailedText = CommunityChatUnsent::sendFailedText();
const QString mediaFailedText = QStringLiteral("发送媒体失败，请重试");
const QString recallFailedText = QStringLiteral("撤回失败，请重试");

} // namespace

// Empty both when no currentUser callback is set and when the callback reports no user.
std::optional<qint64> CommunityChatNotifier::currentUserId() const
{
    if (!_services.currentUser)
        return std::nullopt;
    const std::optional<User> user = _services.currentUser();
    return user ? std::optional<qint64>(user->id) : std::nullopt;
}

QString CommunityChatNotifier::newClientMsgId(qint64 localId) const
{
    // Local ids are unique milliseconds, so their microseconds are unique too.
    return QStringLiteral("community_%1_%2").arg(_communityId).arg(localId * 1000);
}

QJsonObject CommunityChatNotifier::buildOptimisticMessage(const QString &clientMsgId, const QString &content,
                                                          const QString &messageType,
                                                          const std::optional<QString> &mediaUrl,
                                                          const QList<qint64> &mentionUserIds,
                                                          std::optional<qint64> quoteMessageId,
                                                          const std::optional<QString> &quotePreview)
{
    // Read once, so that the local id and created_at start from the same instant.
    const qint64 nowMs = _services.clock->nowMs();
    // Without a user the row is still built: its sender ids are null and its username is empty.
    const std::optional<User> user = _services.currentUser ? _services.currentUser() : std::nullopt;
    QJsonArray mentions;
    for (qint64 id : mentionUserIds)
        mentions.append(id);
    // Taking the id here advances _localIds, so each call uses up one local id. The conversation
    // id is null while the state does not know it yet.
    QJsonObject row{
        {"id", _localIds.next(nowMs)},
        {"conversation_id", state().conversationId ? QJsonValue(*state().conversationId) : QJsonValue()},
        {"community_id", _communityId},
        {"sender_id", user ? QJsonValue(user->id) : QJsonValue()},
        {"sender",
         QJsonObject{{"id", user ? QJsonValue(user->id) : QJsonValue()},
                     {"username", user ? user->username : QString()},
                     {"display_name", user && user->displayName ? QJsonValue(*user->displayName) : QJsonValue()},
                     {"avatar_url", user && user->avatarUrl ? QJsonValue(*user->avatarUrl) : QJsonValue()}}},
        {"content", content},
        {"message_type", messageType},
        {"media_url", mediaUrl ? QJsonValue(*mediaUrl) : QJsonValue()},
        {"mention_user_ids", mentions},
        // An instant, so that the row sorts and reads back the same in every zone.
        {"created_at", AppDateUtils::toUtcIsoText(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC))},
        {"status", "sending"},
    };
    // The quote keys and the client id are left out when absent, unlike media_url, which is then
    // present as null.
    if (quoteMessageId)
        row.insert("quote_message_id", *quoteMessageId);
    if (quotePreview)
        row.insert("quote_preview", *quotePreview);
    if (!clientMsgId.isEmpty())
        row.insert("client_msg_id", clientMsgId);
    return row;
}

std::pair<QJsonObject, QString> CommunityChatNotifier::newLocalRow(const QString &content, const QString &type,
                                                                   const std::optional<QString> &mediaUrl,
                                                                   const QList<qint64> &mentionIds,
                                                                   std::optional<qint64> quoteId,
                                                                   const std::optional<QString> &quotePreview)
{
    // The client id follows the local id that the row is about to take.
    LocalMessageIds probe = _localIds;
    // The probe is a copy, so asking it for an id does not use one up: buildOptimisticMessage
    // takes the real one from _localIds. With community 7 and a local id of 1700000000000 the
    // client id is "community_7_1700000000000000".
    const QString clientMsgId = newClientMsgId(probe.next(_services.clock->nowMs()));
    QJsonObject row = buildOptimisticMessage(clientMsgId, content, type, mediaUrl, mentionIds, quoteId, quotePreview);
    return {row, clientMsgId};
}

// True means only that the row is listed and in line. Whether the server takes it is settled
// later, in sendWaiting, and shows on the row itself.
bool CommunityChatNotifier::sendText(const QString &text, const QList<qint64> &mentionUserIds,
                                     const std::optional<QJsonObject> &replyTarget)
{
    if (_accountEnded)
        return false;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Without a reply target both quote values stay empty, and the row gets no quote keys.
    const std::optional<qint64> quoteId =
        replyTarget ? CommunityChatRows::messageId(*replyTarget) : std::optional<qint64>();
    const std::optional<QString> quotePreview =
        replyTarget ? std::optional<QString>(CommunityChatRows::quotePreviewOf(*replyTarget)) : std::nullopt;
    const auto [row, clientMsgId] =
        newLocalRow(trimmed, QStringLiteral("text"), std::nullopt, mentionUserIds, quoteId, quotePreview);
    putInLine(row);
    return true;
}

// The order matters: the row has to be in the state's list before its client id is enqueued,
// because sendWaiting finds it there through waitingRow and treats a missing row as already
// settled.
void CommunityChatNotifier::putInLine(const QJsonObject &row)
{
    // A media upload can finish after the chat was disposed. The row is then not listed, but
    // keepUnsent below still records it for a later opening.
    if (mounted()) {
        QList<QJsonObject> rows = state().messages;
        rows.append(row);
        CommunityChatRows::sortByTime(rows);
        setMessages(std::move(rows));
    }
    keepUnsent(row);
    // The preview text is the media URL when the row has one, otherwise its content.
    const QString media = CommunityChatRows::text(row.value(QLatin1String("media_url")));
    syncPreview(media.isEmpty() ? CommunityChatRows::text(row.value(QLatin1String("content"))) : media,
                CommunityChatRows::messageType(row));
    if (_services.playSendSound)
        _services.playSendSound();
    startDetached(writeMessagesCache(), QStringLiteral("[CommunityChat] cache"));
    _outgoing->enqueue(CommunityChatUnsent::clientMsgId(row));
}

QCoro::Task<CommunityChatOutgoing::Outcome> CommunityChatNotifier::sendWaiting(QString clientMsgId)
{
    // Held across the wait, so that a notifier released meanwhile is deleted only after this step
    // has ended.
    Busy busy(this);
    using Outcome = CommunityChatOutgoing::Outcome;
    // A copy of the row, because the list can be replaced while the request is under way.
    const std::optional<QJsonObject> row = waitingRow(clientMsgId);
    // Stored meanwhile (its event or the newest page came), or the chat ended.
    if (!row || _accountEnded)
        co_return Outcome::settled;
    // A lost answer comes back as an answer without a status. What throws is a
    // fault of this side that a try by itself would meet again, and hold up
    // every message behind it: the row fails, and the user may try it again.
    std::optional<RawApiResponse> answer;
    // The try covers both making the call and waiting for it, so a throw from either leaves the
    // answer empty.
    try {
        auto request = _services.sendMessage(_communityId, CommunityChatRows::chatMessageOf(*row));
        answer = co_await std::move(request);
    } catch (...) {
        answer.reset();
    }
    // Checked again because the session can end during the wait. From then on the row is neither
    // recorded, marked nor cached.
    if (_accountEnded)
        co_return Outcome::settled;
    // For example, a 403 fails the row with the server's reason, while a 500, a 503 or an answer
    // without a status returns unanswered. An unanswered row is left untouched, still "sending",
    // so that waitingRow finds it on the next try.
    if (!answer) {
        showFailed(*row, sendFailedText, true);
    } else if (answer->success) {
        acceptSent(*row, answer->data.value_or(QJsonValue()));
    } else if (!answer->statusCode || *answer->statusCode >= 500) {
        // The server may have stored it, and keeps it once when it comes again.
        co_return Outcome::unanswered;
    } else {
        // A refusal that does not say whether it can be retried counts as retryable.
        showFailed(*row, apiFailureMessage(*answer, sendFailedText), answer->retryable.value_or(true));
    }
    startDetached(writeMessagesCache(), QStringLiteral("[CommunityChat] cache"));
    co_return Outcome::settled;
}

// The status is part of the match: a row that has failed keeps its client id but is no longer
// waiting, so it is not sent until retryMessage sets it back to "sending".
std::optional<QJsonObject> CommunityChatNotifier::waitingRow(const QString &clientMsgId) const
{
    for (const QJsonObject &row : state().messages)
        if (CommunityChatUnsent::clientMsgId(row) == clientMsgId
            && row.value(QLatin1String("status")) == QLatin1String("sending"))
            return row;
    return std::nullopt;
}

// The unsent record is updated before the mounted check, so a failure that arrives after the chat
// was disposed is still kept for a later opening. Only the list and the notice need a mounted
// chat.
void CommunityChatNotifier::showFailed(const QJsonObject &row, const QString &text, bool retryable)
{
    // A refusal the user has seen is not offered again at a later opening.
    if (retryable)
        keepUnsent(CommunityChatUnsent::asFailed(row, text, true));
    else
        forgetUnsent({CommunityChatUnsent::clientMsgId(row)});
    if (!mounted())
        return;
    // The row is found by its local id, which it keeps from its creation and through retries.
    markOptimisticFailed(row.value(QLatin1String("id")), text, retryable);
    announce(text);
}

// Uploads run one at a time: a second call while isSending is set does nothing. The flag covers
// the upload only and is cleared once the row is in line, without waiting for the message to be
// sent. Text does not look at it.
QCoro::Task<> CommunityChatNotifier::sendMedia(QString messageType, Upload upload)
{
    Busy busy(this);
    if (state().isSending || _accountEnded)
        co_return;
    setSending(true);
    std::optional<QString> failure;
    try {
        // The upload callable is a parameter held by value in this coroutine, so what it captured
        // stays alive during the wait.
        auto uploading = upload();
        const UploadResponse uploaded = co_await std::move(uploading);
        const std::optional<QString> url =
            uploaded.success
                ? CommunityChatRows::extractUploadUrl(uploaded.data ? QJsonValue(*uploaded.data) : QJsonValue())
                : std::nullopt;
        // A refused upload shows the server's reason, and an accepted one without a usable URL
        // shows the general text. On success the URL becomes both content and media_url, so the
        // row also passes retryMessage's check for blank content.
        if (!uploaded.success)
            failure = apiFailureMessage(uploaded, mediaFailedText);
        else if (!url)
            failure = mediaFailedText;
        else if (!_accountEnded)
            putInLine(newLocalRow(*url, messageType, url, {}, std::nullopt, std::nullopt).first);
    } catch (...) {
        failure = mediaFailedText;
    }
    if (failure && !_accountEnded)
        announce(*failure);
    // Success, refusal and exception all arrive here. Were the flag left set, every later
    // sendMedia would return at once.
    setSending(false);
}

// A row without a "retryable" key is turned away like one that says false, as only an explicit
// true passes.
void CommunityChatNotifier::retryMessage(QJsonObject failed)
{
    if (failed.value(QLatin1String("retryable")) != QJsonValue(true) || _accountEnded)
        return;
    if (CommunityChatRows::text(failed.value(QLatin1String("content"))).trimmed().isEmpty())
        return;
    // The copy keeps its local id, client id and created_at, so it sorts back to its original time
    // instead of moving to the end. The failure keys go, since the row is waiting again.
    QJsonObject row = failed;
    row.insert(QLatin1String("status"), QStringLiteral("sending"));
    row.remove(QLatin1String("failure_message"));
    row.remove(QLatin1String("retryable"));
    QList<QJsonObject> rows;
    // The old row is taken out first, because putInLine appends without looking for a duplicate
    // and would list the message twice.
    for (const QJsonObject &listed : state().messages)
        if (listed.value(QLatin1String("id")) != failed.value(QLatin1String("id")))
            rows.append(listed);
    setMessages(std::move(rows));
    putInLine(row);
}

// Does nothing for another member's message.
QCoro::Task<> CommunityChatNotifier::recallMessage(qint64 messageId, bool isMine)
{
    Busy busy(this);
    if (!isMine || _accountEnded)
        co_return;
    bool threw = false;
    try {
        auto request = _services.recallMessage(_communityId, messageId);
        const RawApiResponse answer = co_await std::move(request);
        // An accepted recall does not edit the row here: the messages are loaded again, detached,
        // so this step ends without waiting for them.
        if (!answer.success)
            announce(apiFailureMessage(answer, recallFailedText));
        else if (mounted())
            startDetached(loadMessages(), QStringLiteral("[CommunityChat] reload"));
    } catch (...) {
        threw = true;
    }
    if (threw)
        announce(recallFailedText);
}

// The unsent record is dropped before the data is read, because a success means the server has the
// message even when its answer holds no readable copy or the chat has been disposed.
void CommunityChatNotifier::acceptSent(const QJsonObject &localRow, const QJsonValue &data)
{
    forgetUnsent({CommunityChatUnsent::clientMsgId(localRow)});
    const std::optional<QJsonObject> message = CommunityChatRows::extractMessageMap(data);
    if (!message || !mounted())
        return;
    // The local id tells which row the server's copy replaces.
    replaceOptimisticOrAppend(*message, CommunityChatRows::messageId(localRow));
}

// Works on a copy of the list and then sets it whole. An id that is not listed changes no row.
void CommunityChatNotifier::markOptimisticFailed(const QJsonValue &id, const std::optional<QString> &failureMessage,
                                                 bool retryable)
{
    QList<QJsonObject> rows = state().messages;
    for (QJsonObject &row : rows)
        if (row.value(QLatin1String("id")) == id)
            row = CommunityChatUnsent::asFailed(row, failureMessage.value_or(sendFailedText), retryable);
    setMessages(std::move(rows));
}

// Does nothing once disposed, which sendMedia relies on when its upload ends after the screen has
// closed.
void CommunityChatNotifier::setSending(bool sending)
{
    if (!mounted())
        return;
    CommunityChatState next = state();
    next.isSending = sending;
    setState(next);
}

// ---- Provider ----

const Provider<CommunityChatNotifier::Services> communityChatServicesProvider([](Ref &ref) {
    // The clock is not set here and so stays the system clock given in Services.
    CommunityChatNotifier::Services services;
    services.getChat = [](qint64 communityId, std::optional<qint64> beforeId) {
        return CommunityApiService::instance().getChat(communityId, beforeId);
    };
    services.getMessagesAround = [](qint64 communityId, qint64 targetId) {
        return CommunityApiService::instance().getMessagesAround(communityId, targetId);
    };
    services.getMembers = [](qint64 communityId) { return CommunityApiService::instance().getMembers(communityId); };
    services.sendMessage = [](qint64 communityId, CommunityApiService::ChatMessage message) {
        return CommunityApiService::instance().sendMessage(communityId, std::move(message));
    };
    services.recallMessage = [](qint64 communityId, qint64 messageId) {
        return CommunityApiService::instance().recallMessage(communityId, messageId);
    };
    services.markRead = [](qint64 conversationId) { return ChatService::instance().markRead(conversationId); };
    services.webSocket = &WebSocketService::instance();
    services.dataLayer = &DataLayer::instance();
    // A chat that outlives its screen may resume after the container is gone.
    QPointer<ProviderContainer> container(&ref.container());
    // Asks the container on each call, so the answer follows the session. The QPointer turns null
    // when the container is destroyed, and the result is then no user.
    services.currentUser = [container]() -> std::optional<User> {
        if (!container)
            return std::nullopt;
        try {
            if (const std::shared_ptr<const User> user = container->read(authProvider).user)
                return *user;
        } catch (const std::exception &) {
            // A container without the session (a page shown on its own) has no user.
        }
        return std::nullopt;
    };
    services.playSendSound = [] { SendSound::start(); };
    // With a conversation id only that conversation's preview is updated; without one the whole
    // list is loaded again, detached.
    services.syncPreview = [container](std::optional<qint64> conversationId, const QString &text, const QString &type) {
        if (!container)
            return;
        ConversationsNotifier &conversations = container->readNotifier(conversationsProvider);
        if (conversationId)
            conversations.upsertCommunityConversationPreview(*conversationId, text, type);
        else
            startDetached(conversations.loadConversations(), QStringLiteral("[CommunityChat] conversations"));
    };
    services.clearUnread = [container](qint64 conversationId) {
        if (container)
            container->readNotifier(conversationsProvider).clearConversationUnread(conversationId);
    };
    return services;
});
