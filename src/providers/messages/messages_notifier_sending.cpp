// The user's own actions on a conversation and how their outcomes reach the
// messages: sending, uploads, acknowledgements, failures, retry, recall,
// typing, the read mark and the other user's presence.
#include "providers/messages/messages_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/messages/cached_message_payload.h"
#include "providers/messages/message_order.h"
#include "services/api/api_failure_message.h"
#include "services/cache/data_layer.h"
#include "services/chat/chat_send_queue.h"
#include "services/realtime/websocket_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace {

// The last three are values of a message's status. Text starts as sending, a picture or video as
// uploading and turns to sending once its file has an address. Both end as "sent" on
// acknowledgement or as failed, from which a retry goes back to sending or uploading.
const QString sendingTag = QStringLiteral("Chat");
const QString uploading = QStringLiteral("uploading");
const QString sending = QStringLiteral("sending");
const QString failed = QStringLiteral("failed");

// Accepts the id as a JSON integer or as text with blanks around it, so 42 and " 42 " both give
// 42. Any other kind of value, or a missing key, gives no id.
std::optional<qint64> userIdOf(const QJsonObject &event)
{
    const QJsonValue value = event.value(QLatin1String("user_id"));
    if (isJsonInteger(value))
        return value.toInteger();
    if (value.isString())
        return parseIntegerText(value.toString().trimmed());
    return std::nullopt;
}

} // namespace

// Shown whenever a failed upload brings no message of its own.
const QString MessagesNotifier::uploadFailedText = QStringLiteral("上传失败，请重试");
const QString MessagesNotifier::unreadableFileText = QStringLiteral("无法读取该文件");

// What differs between pictures and videos on their otherwise shared way through sendMedia,
// uploadAndSend and retryImageUpload.
struct MessagesNotifier::MediaKind {
    QString label; // the content while uploading and the conversation list's text
    MessageType type;
    QString uploadPath;
    QString exceptionLog;
    QString preparationLog;
    QString retryLog;
    // A retry has the kept bytes but not the file's earlier name, so it builds one from the local
    // id and this ending, such as "retry_<id>.jpg".
    QString retryExtension;

    static const MediaKind &image()
    {
        // Built once and kept for the whole run: the upload coroutines hold a reference to the
        // kind across their suspensions, which a temporary would not survive.
        static const MediaKind kind{QStringLiteral("图片"),
                                    MessageType::image,
                                    QStringLiteral("/upload/chat/image"),
                                    QStringLiteral("image upload failed"),
                                    QStringLiteral("image preparation failed"),
                                    QStringLiteral("retry image upload failed"),
                                    QStringLiteral(".jpg")};
        return kind;
    }
    static const MediaKind &video()
    {
        static const MediaKind kind{QStringLiteral("视频"),
                                    MessageType::video,
                                    QStringLiteral("/upload/chat/video"),
                                    QStringLiteral("video upload failed"),
                                    QStringLiteral("video preparation failed"),
                                    QStringLiteral("retry video upload failed"),
                                    QStringLiteral(".mp4")};
        return kind;
    }
};

QString MessagesNotifier::newClientMsgId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The random parts are padded with zeros to a fixed width: at 1700000000000 ms, the numbers 0x1a2b
// and 0xc give "1700000000000-01a2b-000c".
QString MessagesNotifier::_generateRequestId(qint64 nowMs)
{
    QRandomGenerator *random = QRandomGenerator::global();
    return QStringLiteral("%1-%2-%3")
        .arg(nowMs)
        .arg(random->bounded(0xFFFFF), 5, 16, QLatin1Char('0'))
        .arg(random->bounded(0xFFFF), 4, 16, QLatin1Char('0'));
}

std::optional<QString> MessagesNotifier::_extractUrl(const QJsonValue &data)
{
    if (data.isNull() || data.isUndefined())
        return std::nullopt;
    // A server that answers with the bare address instead of an object is understood too.
    if (!data.isObject())
        return jsonTextForm(data);
    const QJsonObject object = data.toObject();
    // The order is the priority: the first key holding something other than null wins. For {"url":
    // null, "image_url": "/a.jpg"} the loop passes over "url" and returns "/a.jpg".
    for (const char *key : {"url", "image_url", "media_url"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isNull() && !value.isUndefined())
            return jsonTextForm(value);
    }
    return std::nullopt;
}

// ---- Sending ----

void MessagesNotifier::sendMessage(const QString &text)
{
    sendMessage(text, SendOptions{});
}

void MessagesNotifier::sendMessage(const QString &text, const SendOptions &options)
{
    // Without a known user there is no sender to put on the message, so nothing is shown, stored
    // or sent.
    if (!mounted() || !_currentUserId)
        return;
    // Read once, so that the request id, the message and the conversation list all carry the same
    // moment.
    const QDateTime createdAt = now();
    const QString requestId = _generateRequestId(createdAt.toMSecsSinceEpoch());
    const MessageType type = messageTypeFromName(options.messageType);
    // The log line gives the length of the text and not the text itself.
    logLine(sendingTag, QStringLiteral("send conversation=%1 type=%2 length=%3 pending=%4")
                            .arg(_conversationId)
                            .arg(messageTypeName(type))
                            .arg(text.size())
                            .arg(_sendQueue ? _sendQueue->pendingCount() : 0));

    Message message;
    message.id = nextLocalId();
    message.conversationId = _conversationId;
    message.senderId = *_currentUserId;
    message.content = text;
    message.messageType = type;
    message.mediaUrl = options.mediaUrl;
    message.relatedId = options.relatedId;
    message.quoteMessageId = options.quoteMessageId;
    message.quotePreview = options.quotePreview;
    message.setCreatedAtMs(createdAt.toMSecsSinceEpoch());
    message.requestId = requestId;
    // Its identity towards the server from the first moment: stored with the
    // row, it goes out under this id however often it is handed over again.
    message.clientMsgId = newClientMsgId();
    message.status = sending;

    // The message goes to the front because the list is newest first. It shows before anything has
    // been sent, and the local id stands for it until the server's id is known.
    QList<Message> messages = state().messages;
    messages.prepend(message);
    setMessages(std::move(messages), {.isSending = true});
    persist(message);
    _syncL1();
    if (_onMessageSent)
        _onMessageSent(_conversationId, text, messageTypeName(type), createdAt);
    if (_services.playSendSound)
        _services.playSendSound();
    // Comes last on purpose: _onQueueAck and markFailed ignore a local id that is not in the list,
    // so the message has to be listed before the queue can report on it.
    enqueue(message);
}

void MessagesNotifier::enqueue(const Message &message)
{
    // With no queue yet, the message stays in the list as sending. A stored row in that state is
    // what resumeUnsentRows later hands over.
    if (_sendQueue)
        _sendQueue->enqueue(message);
}

QCoro::Task<> MessagesNotifier::sendImageMessage(MediaPreparation prepare)
{
    QCoro::Task<> sendingMedia = sendMedia(MediaKind::image(), std::move(prepare));
    co_await std::move(sendingMedia);
}

QCoro::Task<> MessagesNotifier::sendVideoMessage(MediaPreparation prepare)
{
    QCoro::Task<> sendingMedia = sendMedia(MediaKind::video(), std::move(prepare));
    co_await std::move(sendingMedia);
}

// Shows the message first, then prepares the file, then uploads it. The user may delete the
// message or the notifier may go away during the preparation, so both are checked again before the
// upload starts. `prepare` is taken by value because the coroutine still needs it after the caller
// has moved on.
QCoro::Task<> MessagesNotifier::sendMedia(const MediaKind &kind, MediaPreparation prepare)
{
    if (!mounted() || !_currentUserId)
        co_return;
    const qint64 localId = showUploading(kind);
    // Becomes null if the notifier is destroyed while the coroutine is suspended. It has to be
    // tested before any member is touched, mounted() included.
    QPointer<MessagesNotifier> self(this);
    NamedPicture ready;
    try {
        QCoro::Task<NamedPicture> preparing = prepare();
        ready = co_await std::move(preparing);
    } catch (const UnreadablePictureError &) {
        // No picture at all: nothing goes out, and its message goes as well.
        logLine(sendingTag, kind.preparationLog + QStringLiteral(" (not a readable picture)"));
        if (self)
            removeMessage(localId);
        co_return;
    } catch (...) {
        logLine(sendingTag,
                kind.preparationLog + QStringLiteral(" (exception_type=") + currentExceptionText() + QLatin1Char(')'));
        // The empty bytes and the false flag go together: retryImageUpload refuses a message that
        // is not retryable, so it never uploads an empty file.
        if (self)
            _markUploadFailed(localId, QByteArray(), {QStringLiteral("FILE_UNREADABLE"), unreadableFileText, false});
        co_return;
    }
    // A message missing from the list was deleted during the preparation: its file is not
    // uploaded.
    if (!self || !mounted() || indexOf(localId) < 0)
        co_return;
    // Must come before the bytes are moved into the upload below. Nothing suspends between the
    // check above and this call, so the message is certain to be listed.
    keepBytes(localId, ready.bytes);
    QCoro::Task<> upload =
        uploadAndSend(kind, localId, std::move(ready.bytes), std::move(ready.name), kind.exceptionLog);
    co_await std::move(upload);
}

// The caller must have checked that the current user is known, since the id is read here without a
// test. The send sound and the notice to the conversation list are left to uploadAndSend, which
// gives them once the file has its address.
qint64 MessagesNotifier::showUploading(const MediaKind &kind)
{
    const QDateTime createdAt = now();
    Message message;
    message.id = nextLocalId();
    message.conversationId = _conversationId;
    message.senderId = *_currentUserId;
    message.content = kind.label;
    message.messageType = kind.type;
    message.setCreatedAtMs(createdAt.toMSecsSinceEpoch());
    message.requestId = _generateRequestId(*message.createdAtMs);
    message.clientMsgId = newClientMsgId();
    message.status = uploading;

    QList<Message> messages = state().messages;
    messages.prepend(message);
    setMessages(std::move(messages), {.isSending = true});
    // Stored while still uploading, so that a run ending in the middle leaves a row which
    // resumeUnsentRows can turn into a visible failure.
    persist(message);
    return message.id;
}

// The ready bytes stay with the message until it is sent: a failed upload is retried with them.
void MessagesNotifier::keepBytes(qint64 localId, const QByteArray &bytes)
{
    // The message must be in the list: the index is used without a test.
    const int index = indexOf(localId);
    Message::Changes changes;
    changes.tempBytes = bytes;
    replaceAt(index, state().messages.at(index).copyWith(changes), {.isSending = true});
}

// Uploads the bytes of the listed message `localId`, then hands it to the
// queue under the uploaded address, or marks it failed with the bytes kept.
QCoro::Task<> MessagesNotifier::uploadAndSend(const MediaKind &kind, qint64 localId, QByteArray bytes, QString fileName,
                                              QString exceptionLog)
{
    QPointer<MessagesNotifier> self(this);
    if (!_services.uploadBytes) {
        // Empty failure fields mean no code, the default text and retryable, so the user can try
        // again.
        _markUploadFailed(localId, bytes, {});
        co_return;
    }
    UploadResponse response;
    try {
        // The bytes are passed on but not moved away, because each failure below puts them back on
        // the message for a retry.
        QCoro::Task<UploadResponse> uploadingBytes =
            _services.uploadBytes(kind.uploadPath, bytes, std::move(fileName), progressFor(localId));
        response = co_await std::move(uploadingBytes);
    } catch (...) {
        logLine(sendingTag,
                exceptionLog + QStringLiteral(" (exception_type=") + currentExceptionText() + QLatin1Char(')'));
        // The exception is logged in any case, but the message can be marked only while the
        // notifier still exists.
        if (self)
            _markUploadFailed(localId, bytes, {});
        co_return;
    }
    if (!self)
        co_return;
    if (!response.success) {
        // Here the server did answer, so its own code, message and verdict on retrying are kept,
        // with the default text as fallback.
        _markUploadFailed(localId, bytes,
                          {response.code, apiFailureMessage(response, uploadFailedText), response.retryable});
        co_return;
    }
    const std::optional<QString> url = _extractUrl(response.data ? QJsonValue(*response.data) : QJsonValue());
    // Looked up only after the upload has ended: messages may have arrived or gone meanwhile, and
    // an earlier index could point at another one.
    const int index = indexOf(localId);
    if (!url || url->isEmpty()) {
        // A success that names no file cannot be sent; uploading again may.
        _markUploadFailed(localId, bytes, {});
        co_return;
    }
    // Deleted during the upload: the file is on the server, but no message is sent for it.
    if (index < 0)
        co_return;
    // From here on the message is like any other to be sent. The address replaces the label as its
    // content, the progress reaches 1.0 for the first time, and the bytes are dropped. With the
    // bytes gone, a later failure makes retryFailedMessage send the message again instead of
    // uploading the file again.
    Message::Changes changes;
    changes.content = *url;
    changes.mediaUrl = *url;
    changes.status = sending;
    changes.uploadProgress = 1.0;
    changes.clearFailure = true;
    changes.clearTempBytes = true;
    const Message ready = state().messages.at(index).copyWith(changes);
    replaceAt(index, ready, {.isSending = true});
    // Waits for the row before the queue gets the message. A run that ends after this point leaves
    // a row with its address, which can be sent again, where one without it counts as having lost
    // its bytes. A storing error is logged and the message goes out all the same.
    try {
        QCoro::Task<> storing = _services.dataLayer->persistMessage(ready);
        co_await std::move(storing);
    } catch (...) {
        logLine(sendingTag, QStringLiteral("storing the uploaded message failed (non-fatal)"));
    }
    if (!self)
        co_return;
    _syncL1();
    if (_services.playSendSound)
        _services.playSendSound();
    // The conversation list gets the label, while the message itself now has the address as its
    // content.
    if (_onMessageSent)
        _onMessageSent(_conversationId, kind.label, messageTypeName(kind.type), ready.createdAt.value_or(now()));
    enqueue(ready);
}

UploadProgress MessagesNotifier::progressFor(qint64 localId)
{
    // The upload may report after the notifier has gone or the message was deleted, so both are
    // looked up at each call and nothing is kept but the id.
    return [self = QPointer<MessagesNotifier>(this), localId](qint64 sent, qint64 total) {
        // Without a positive total there is no share to work out, and a zero would be divided by.
        if (!self || !self->mounted() || total <= 0)
            return;
        const int index = self->indexOf(localId);
        if (index < 0)
            return;
        Message::Changes changes;
        changes.status = uploading;
        // With 50 of 200 bytes sent this gives 0.25. With 200 of 200 it gives 0.99, not 1.0, until
        // uploadAndSend has the server's answer.
        changes.uploadProgress = std::clamp(double(sent) / double(total), 0.0, unansweredUploadShare);
        self->replaceAt(index, self->state().messages.at(index).copyWith(changes), {.isSending = true});
        self->_syncL1();
    };
}

// The one end of every failed preparation and upload, except for a file that is no picture. It
// puts the bytes and the failure on the message, then updates the list, the row and the cached
// page together.
void MessagesNotifier::_markUploadFailed(qint64 localId, const QByteArray &bytes, const FailureFields &failure)
{
    if (!mounted())
        return;
    const int index = indexOf(localId);
    if (index < 0) {
        // The message was deleted meanwhile, so there is nothing to mark. The sending flag it had
        // raised must still be lowered, or the chat would go on showing a send in progress.
        setState(state().copyWith({.isSending = false}));
        return;
    }
    Message::Changes changes;
    changes.status = failed;
    changes.tempBytes = bytes;
    changes.failureCode = failure.code;
    changes.failureMessage = failure.message.value_or(uploadFailedText);
    changes.retryable = failure.retryable;
    const Message marked = state().messages.at(index).copyWith(changes);
    replaceAt(index, marked, {.isSending = false});
    persist(marked);
    _syncL1();
}

// ---- Messages of an earlier run ----

namespace {

// A picture or video whose upload had not finished: its bytes lived only in
// the ended run, so it cannot go out (sending its label as text would be wrong).
bool lostItsBytes(const Message &message)
{
    const bool media = message.messageType == MessageType::image || message.messageType == MessageType::video;
    // The second half catches a picture or video with neither an address nor bytes, whatever its
    // status. One whose upload had finished has its mediaUrl, so it gives false and can be sent
    // again, as does a text still marked as sending.
    return message.status == uploading || (media && !message.mediaUrl && !message.tempBytes);
}

} // namespace

const QString MessagesNotifier::uploadInterruptedText = QStringLiteral("上传已中断，请删除后重新发送");

// Reads the unsent rows of all conversations and keeps those of this one and of the current user.
// Each is made ready to send or marked as failed, then all are shown, and those still sending go
// to the queue. A read that fails leaves nothing to resume and changes nothing.
QCoro::Task<> MessagesNotifier::resumeUnsentRows()
{
    QPointer<MessagesNotifier> self(this);
    QList<Message> unsent;
    try {
        QCoro::Task<QList<Message>> loading = _services.dataLayer->loadUnsentMessagesFromDb();
        unsent = co_await std::move(loading);
    } catch (...) {
        logLine(chatTag, QStringLiteral("reading unsent messages failed (non-fatal): ") + currentExceptionText());
    }
    if (!self || !mounted())
        co_return;
    QList<Message> shown;
    QList<Message> resend;
    // Only the rows changed here are written back: a row sent meanwhile has been replaced by the
    // server's copy, and writing it again as it was read would bring the unsent copy back.
    QList<Message> changed;
    for (const Message &row : std::as_const(unsent)) {
        // While the current user is unknown, no sender equals the empty optional, so every row is
        // skipped.
        if (row.conversationId != _conversationId || row.senderId != _currentUserId)
            continue;
        // Already in the queue of this run: handing it over again would send it twice.
        if (_sendQueue && _sendQueue->holds(row))
            continue;
        Message::Changes changes;
        if (lostItsBytes(row)) {
            changes.status = failed;
            changes.failureCode = QStringLiteral("UPLOAD_INTERRUPTED");
            changes.failureMessage = uploadInterruptedText;
            // There are no bytes left to upload, so offering a retry would lead nowhere.
            changes.retryable = false;
        } else if (!row.clientMsgId || row.clientMsgId->isEmpty()) {
            // A row stored without a client message id gets one now. It counts as changed and is
            // written back, so that another restart sends the message under the same id.
            changes.clientMsgId = newClientMsgId();
        }
        const Message resumed = row.copyWith(changes);
        // Rows just marked as failed, or stored as failed, are shown but not sent on their own.
        if (resumed.status == sending)
            resend << resumed;
        if (changes.status || changes.clientMsgId)
            changed << resumed;
        shown << resumed;
    }
    if (shown.isEmpty())
        co_return;
    logLine(chatTag, QStringLiteral("resuming %1 unsent messages of conversation %2 (%3 to send)")
                         .arg(shown.size())
                         .arg(_conversationId)
                         .arg(resend.size()));
    // The flag is raised for the messages about to go out, but never lowered here, since another
    // message may be on its way already.
    setMessages(mergedWith(shown), {.isSending = !resend.isEmpty() || state().isSending});
    if (!changed.isEmpty())
        persist(changed);
    _syncL1();
    // The queue gets the messages after they are listed, because an outcome for an unlisted local
    // id is dropped.
    for (const Message &message : std::as_const(resend))
        enqueue(message);
}

// ---- Outcomes ----

void MessagesNotifier::_onQueueAck(qint64 localId, const Message &message)
{
    // A message deleted while it was on its way out stays deleted.
    if (!mounted() || indexOf(localId) < 0)
        return;
    QList<Message> messages = state().messages;
    messages.removeIf([localId](const Message &listed) { return listed.id == localId; });
    const bool listed = std::any_of(messages.cbegin(), messages.cend(),
                                    [&message](const Message &other) { return other.id == message.id; });
    // The channel's echo may have come before the acknowledgement. Adding the message again would
    // then show it twice.
    if (!listed)
        messages << message;
    // The server's copy was added at the end and may carry another time than the local one, so the
    // order has to be restored.
    MessageOrder::sortMessages(messages, true);
    setMessages(std::move(messages), {.isSending = false});
    storeInPlaceOf(localId, message);
    _syncL1();
}

void MessagesNotifier::_onQueueFailed(qint64 localId, const ChatSendFailure &failure)
{
    if (!mounted())
        return;
    // Other codes are taken as final and shown at once. The check for this one runs detached, and
    // failUnlessStored takes its own copy of the failure because the caller's may be gone by then.
    if (failure.code == channelGaveUpCode)
        startDetached(failUnlessStored(localId, failure), QStringLiteral("[Chat] confirm failure"));
    else
        markFailed(localId, failure);
}

// The channel gave up without an answer, which does not mean the server
// lacks the message: its acknowledgements and echoes may be what was lost.
// The catch-up, then the first page, are asked first; a copy there replaces
// the local one (same client message id), and only a message still missing
// is shown as failed.
QCoro::Task<> MessagesNotifier::failUnlessStored(qint64 localId, ChatSendFailure failure)
{
    QPointer<MessagesNotifier> self(this);
    logLine(sendingTag, QStringLiteral("no answer for msgId=%1, asking the server before failing it").arg(localId));
    QCoro::Task<> catchingUp = syncIncremental();
    co_await std::move(catchingUp);
    if (!self || !mounted())
        co_return;
    // Asks for the first page only if the catch-up did not already replace the local copy.
    if (indexOf(localId) >= 0) {
        QCoro::Task<> firstPage = showServerPage(true);
        co_await std::move(firstPage);
        if (!self || !mounted())
            co_return;
    }
    // Does nothing if either request brought the server's copy, as the local id is then no longer
    // listed.
    markFailed(localId, failure);
}

void MessagesNotifier::markFailed(qint64 localId, const ChatSendFailure &failure)
{
    const int index = indexOf(localId);
    // A late failure must not undo a success: a message already sent, deleted or replaced is left
    // as it is.
    if (index < 0 || state().messages.at(index).status == QLatin1String("sent"))
        return;
    Message::Changes changes;
    changes.status = failed;
    changes.failureCode = failure.code;
    changes.failureMessage = failure.message;
    changes.retryable = failure.retryable;
    // Takes over the id the failed attempt was made under, so that a retry uses the same one and
    // the server can recognise the message.
    if (!failure.clientMsgId.isEmpty())
        changes.clientMsgId = failure.clientMsgId;
    const Message marked = state().messages.at(index).copyWith(changes);
    replaceAt(index, marked, {.isSending = false});
    persist(marked);
    _syncL1();
}

// Handles the channel's own acknowledgement, which names a message by its client id. The queue is
// offered it first. If the queue does not know it, the list is searched and the local message
// takes the server's id. Without a usable message_id or client id nothing happens.
void MessagesNotifier::_onAckMessageId(const QJsonObject &ack)
{
    const QJsonValue clientValue = ack.value(QLatin1String("clientMsgId"));
    const QJsonValue idValue = ack.value(QLatin1String("message_id"));
    // A plain integer rather than an optional: the optimiser cannot follow an optional's
    // engaged flag through the loop below and warns that it may be read unset.
    qint64 serverId = 0;
    if (isJsonInteger(idValue))
        serverId = idValue.toInteger();
    else if (const auto parsed = idValue.isString() ? parseIntegerText(idValue.toString()) : std::nullopt)
        serverId = *parsed;
    else
        return;
    if (!mounted() || !clientValue.isString() || clientValue.toString().isEmpty())
        return;
    const QString clientMsgId = clientValue.toString();
    if (_sendQueue && _sendQueue->handleProtocolAck(clientMsgId, serverId))
        return;
    const QList<Message> &messages = state().messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message &listed = messages.at(i);
        if (listed.clientMsgId != clientMsgId)
            continue;
        // It has a server id already, from an echo or an earlier acknowledgement, so a repeated
        // one changes nothing.
        if (!LocalMessageIds::isLocal(listed.id))
            return;
        // Copied out before the list changes: `listed` refers into the state's list, which
        // replaceAt renews. For the same reason the loop ends right after the change.
        const qint64 localId = listed.id;
        const Message sent = listed.copyWith(
            {.clientMsgId = clientMsgId, .id = serverId, .status = QStringLiteral("sent"), .clearFailure = true});
        replaceAt(int(i), sent, {.isSending = false});
        // The row under the local id would come back as a second, "sending" copy at the next load.
        storeInPlaceOf(localId, sent);
        _syncL1();
        logLine(sendingTag, QStringLiteral("ack re-id %1 → %2").arg(localId).arg(serverId));
        return;
    }
}

void MessagesNotifier::_onSendError(const ChatSendFailure &failure)
{
    if (!mounted() || failure.clientMsgId.isEmpty())
        return;
    // The queue comes first, as with acknowledgements. The search below is for a message it does
    // not hold.
    if (_sendQueue && _sendQueue->handleSendFailure(failure))
        return;
    for (const Message &listed : state().messages) {
        if (listed.clientMsgId == failure.clientMsgId) {
            // The handler may change the list being walked, so the loop must not go on after it.
            _onQueueFailed(listed.id, failure);
            return;
        }
    }
}

// ---- Retry, removal, recall ----

void MessagesNotifier::retryFailedMessage(qint64 id)
{
    const int index = indexOf(id);
    if (!mounted() || index < 0 || !state().messages.at(index).canRetry())
        return;
    const Message message = state().messages.at(index);
    // Kept bytes mean that the upload never finished, so the file goes first. A picture or video
    // without bytes has its address already and is sent again below like a text.
    if (message.tempBytes && (message.messageType == MessageType::image || message.messageType == MessageType::video)) {
        startDetached(retryImageUpload(id), QStringLiteral("[Chat] retry upload"));
        return;
    }
    // The same message goes out again under its own client message id: one
    // the server did store (its acknowledgement was lost) is not stored twice.
    Message::Changes changes;
    changes.status = sending;
    changes.clearFailure = true;
    if (!message.clientMsgId || message.clientMsgId->isEmpty())
        changes.clientMsgId = newClientMsgId();
    const Message again = message.copyWith(changes);
    replaceAt(index, again, {.isSending = true});
    persist(again);
    _syncL1();
    enqueue(again);
}

// Uploads a failed picture's kept bytes again under the same local id (a
// failed video's bytes likewise, to the video upload).
QCoro::Task<> MessagesNotifier::retryImageUpload(qint64 id)
{
    const int index = indexOf(id);
    if (!mounted() || index < 0)
        co_return;
    const Message message = state().messages.at(index);
    // Checked again here because this can be called directly. A message already uploading is
    // turned away too, so a second tap does not start a second upload.
    if (message.status != failed || !message.retryable.value_or(false) || !message.tempBytes)
        co_return;
    const MediaKind &kind = message.messageType == MessageType::video ? MediaKind::video() : MediaKind::image();
    Message::Changes changes;
    changes.status = uploading;
    changes.uploadProgress = 0.0;
    changes.clearFailure = true;
    replaceAt(index, message.copyWith(changes), {.isSending = true});
    // Works on the bytes of the copy taken above, and ends in the same way as a first upload:
    // handed to the queue, or marked as failed with the bytes kept for another try.
    QCoro::Task<> upload = uploadAndSend(kind, id, *message.tempBytes,
                                         QStringLiteral("retry_%1").arg(id) + kind.retryExtension, kind.retryLog);
    co_await std::move(upload);
}

void MessagesNotifier::removeMessage(qint64 id)
{
    if (!mounted())
        return;
    const int index = indexOf(id);
    // Comes before the removal because cancelling needs the message's status and client id. A
    // message still uploading has nothing to cancel: uploadAndSend finds it missing later and
    // stops.
    if (index >= 0)
        cancelSending(state().messages.at(index));
    QList<Message> messages = state().messages;
    messages.removeIf([id](const Message &message) { return message.id == id; });
    setMessages(std::move(messages));
    // Runs even when the id is not in the list, so a stored row that is not on screen goes as
    // well.
    deleteRow(id);
}

// A message deleted on its way out is not sent: it leaves the queue, and
// what the channel holds of it is withdrawn.
void MessagesNotifier::cancelSending(const Message &message)
{
    if (message.status != sending || !message.clientMsgId || message.clientMsgId->isEmpty())
        return;
    // Remembered before anything is cancelled, as the message may have left already and its echo
    // could still come.
    _removedClientMsgIds.insert(*message.clientMsgId);
    // If the queue could cancel it, that is enough. Otherwise the channel may already hold it, and
    // it is withdrawn there.
    if (_sendQueue && _sendQueue->cancel(message))
        return;
    if (_services.withdrawSend)
        startDetached(_services.withdrawSend(*message.clientMsgId), QStringLiteral("[Chat] withdraw"));
}

void MessagesNotifier::recallMessage(qint64 id)
{
    // While the channel is down nothing is changed, so the message does not look recalled here
    // when the server never heard of it.
    if (!mounted() || !_services.webSocket->isConnected())
        return;
    // Sent even for a message that is not in the list. A listed one is marked as recalled at once,
    // without waiting for an answer.
    _services.webSocket->sendRecallMessage(id);
    const int index = indexOf(id);
    if (index < 0)
        return;
    const Message recalled = state().messages.at(index).copyWith({.isRecalled = true});
    replaceAt(index, recalled);
    persist(recalled);
    _syncL1();
}

// ---- Typing, read mark, presence ----

void MessagesNotifier::sendTyping()
{
    if (!mounted())
        return;
    _services.webSocket->sendTyping(_conversationId);
    // Every call starts the delay again, so the stop goes out 2000 ms after the last one: calls at
    // 0, 500 and 1200 ms give one stop at 3200 ms.
    _typingTimer.cancel();
    _typingTimer = _services.clock->singleShot(stopTypingDelay, this, [this] {
        if (mounted())
            _services.webSocket->sendStopTyping(_conversationId);
    });
}

void MessagesNotifier::markRead()
{
    // Cleared even when a mark is already waiting, because that mark will cover the newer message
    // too.
    _readMarkOwed = false;
    // Unlike the typing delay, a running one is not started again, so a steady stream of messages
    // cannot put the mark off for ever. Calls at 0, 300 and 900 ms give one mark at 1000 ms, and a
    // call at 1100 ms gives the next at 2100 ms.
    if (_readMarkTimer.isActive())
        return;
    _readMarkTimer = _services.clock->singleShot(readMarkDelay, this, [this] {
        if (mounted())
            sendReadMark();
    });
}

void MessagesNotifier::markReadIfOwed()
{
    if (_readMarkOwed)
        markRead();
}

void MessagesNotifier::sendReadMark()
{
    // Tested when the delay ends and not when the mark was asked for, so a channel lost in between
    // sends nothing.
    if (!_services.webSocket->isConnected())
        return;
    const QList<Message> &messages = state().messages;
    // A list that is empty or holds nothing but local messages has nothing the server could mark
    // as read.
    const bool anyServerMessage = std::any_of(messages.cbegin(), messages.cend(), [](const Message &message) {
        return message.id > 0 && !LocalMessageIds::isLocal(message.id);
    });
    // The small coroutine waits for the mark and drops its text result, giving the plain task that
    // startDetached is handed. It captures nothing and owns its argument, so it can outlive this
    // call.
    if (anyServerMessage)
        startDetached([](QCoro::Task<QString> marking) -> QCoro::Task<> { co_await std::move(marking); }(
                                                           _services.webSocket->markConversationRead(_conversationId)),
                      QStringLiteral("[Chat] mark read"));
}

QCoro::Task<> MessagesNotifier::refreshOtherUserStatus(qint64 userId)
{
    // Calls for the same user share one running lookup. Say user 7 is being looked up as
    // generation 1: a second call for 7 waits for it, while a call for 8 starts generation 2, and
    // the late answer for 7 is then dropped.
    SharedOperation operation = _statusRefresh;
    if (!operation || _statusRefreshUserId != userId) {
        const quint64 generation = ++_presenceGeneration;
        operation = makeOperation();
        // Set before the lookup starts: it may end without ever suspending, and its clean-up would
        // then run before there was anything to clear.
        _statusRefresh = operation;
        _statusRefreshUserId = userId;
        // Everything it needs comes in as parameters, which the coroutine keeps. Captures would be
        // lost with the lambda when this block ends.
        auto run = [](QPointer<MessagesNotifier> self, qint64 userId, quint64 generation,
                      SharedOperation operation) -> QCoro::Task<> {
            QCoro::Task<> lookup = self->_performStatusRefresh(userId, generation);
            co_await std::move(lookup);
            // A newer lookup may have taken the place of this one, and clearing its entry would
            // stop later calls from sharing it.
            if (self && self->_statusRefresh == operation) {
                self->_statusRefresh.reset();
                self->_statusRefreshUserId.reset();
            }
        };
        runOperation(operation, run(QPointer<MessagesNotifier>(this), userId, generation, operation));
    }
    QCoro::Task<> waiting = operation->wait();
    co_await std::move(waiting);
}

QCoro::Task<> MessagesNotifier::_performStatusRefresh(qint64 userId, quint64 generation)
{
    if (!_services.getUserStatus)
        co_return;
    QPointer<MessagesNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> asking = _services.getUserStatus(userId);
        const RawApiResponse response = co_await std::move(asking);
        // The answer counts only if no newer lookup has started and the chat is still with this
        // user. `self` is tested first because the other checks read members.
        if (!self || !mounted() || generation != _presenceGeneration || _otherUserId != userId || !response.success
            || !response.data)
            co_return;
        const QJsonValue online =
            CachedMessagePayload::decoded(*response.data).toObject().value(QLatin1String("is_online"));
        // An answer without a true or false leaves the presence as it was, as a failed lookup
        // does.
        if (online.isBool())
            setState(state().copyWith({.otherUserIsOnline = online.toBool()}));
    } catch (...) {
        logLine(sendingTag,
                QStringLiteral("status lookup failed (exception_type=") + currentExceptionText() + QLatin1Char(')'));
    }
}

void MessagesNotifier::_replacePresenceSubscriptions()
{
    // Each opening of the chat connects again. Without this, the old handlers would stay and every
    // event would be handled once more per opening.
    for (const QMetaObject::Connection &connection : std::as_const(_presenceSubscriptions))
        disconnect(connection);
    _presenceSubscriptions.clear();
    if (!_otherUserId)
        return;
    WebSocketService *ws = _services.webSocket;
    _presenceSubscriptions << connect(ws, &WebSocketService::friendOnlineStream, this,
                                      [this](const QJsonObject &event) {
        // The test that the other user is known matters: an event without a readable id gives an
        // empty optional, which would equal an empty _otherUserId.
        if (mounted() && _otherUserId && userIdOf(event) == _otherUserId)
            setState(state().copyWith({.otherUserIsOnline = true}));
    });
    _presenceSubscriptions << connect(ws, &WebSocketService::friendOfflineStream, this,
                                      [this](const QJsonObject &event) {
        // An offline event does not change the presence by itself. The server is asked, and until
        // it answers the last known presence stays.
        if (mounted() && _otherUserId && userIdOf(event) == _otherUserId)
            startDetached(refreshOtherUserStatus(*_otherUserId), QStringLiteral("[Chat] status refresh"));
    });
}
