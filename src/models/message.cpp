/*
 * Converts chat messages between JSON and the record, and makes changed copies of them. Reading
 * first moves the time to "created_at", then fills the fields, some strictly typed and others
 * leniently. Times given as seconds, milliseconds, numeric text or server date text all pass
 * through one conversion to epoch milliseconds, so fromJson and createdAtMsFromJson agree on the
 * instant. Writing emits that instant as UTC text and resolves aliases to one key per field.
 */
#include "models/message.h"

#include "models/json_values.h"
#include "platform/json/json_errors.h"
#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "platform/json/lenient_json.h"
#include "platform/json/strict_json.h"
#include "utils/app_date_utils.h"

#include <cmath>
#include <span>

namespace {

// The limit itself still counts as seconds. 1'700'000'000 becomes 1'700'000'000'000 ms, while
// 1'700'000'000'000 is already milliseconds and stays as it is.
constexpr qint64 kLargestEpochSeconds = 1'000'000'000'000; // larger values count milliseconds
constexpr qint64 kEpochMsLimit = 8'640'000'000'000'000;

// Being noreturn lets the callers use it as a guard and go on with a value known to be in range.
// The text names "created_at" even when the value came from an alias such as "sentAt".
[[noreturn]] void epochOutOfRange(const QJsonValue &value)
{
    throw JsonRangeError(
        QStringLiteral("\"created_at\" epoch time out of range: %1").arg(jsonTextForm(value)).toStdString());
}

// A JSON number truncated to whole units; beyond 64 bits it cannot be a time.
qint64 truncatedEpoch(const QJsonValue &value)
{
    if (isJsonInteger(value))
        return value.toInteger();
    // A fraction is dropped toward zero, so 1700000000.9 gives 1700000000. The negated comparison
    // also rejects NaN, and 9.2e18 stays below the qint64 maximum of about 9.22e18, which keeps
    // the cast defined.
    const double truncated = std::trunc(value.toDouble());
    if (!(std::fabs(truncated) < 9.2e18))
        epochOutOfRange(value);
    return qint64(truncated);
}

// Takes the original JSON value only to quote it in the error.
qint64 epochToMs(qint64 epoch, const QJsonValue &source)
{
    // Seconds are checked before scaling so that the multiplication cannot overflow.
    const bool seconds = epoch <= kLargestEpochSeconds;
    // Negative epochs always count as seconds, so the lower bound is -8'640'000'000'000. The upper
    // side needs no check here: at most 10^12 seconds scale to 10^15 ms, which fits.
    if (seconds && epoch < -kEpochMsLimit / 1000)
        epochOutOfRange(source);
    const qint64 ms = seconds ? epoch * 1000 : epoch;
    if (ms > kEpochMsLimit || ms < -kEpochMsLimit)
        epochOutOfRange(source);
    return ms;
}

// The instant of a "created_at" value: an epoch number or numeric text, else a server time.
std::optional<qint64> instantOf(const QJsonValue &value)
{
    if (value.isDouble())
        return epochToMs(truncatedEpoch(value), value);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Blank text means no time and is not an error. Integer text is tried before the date parser,
    // so "1700000000" is handled exactly like the number 1700000000 and can throw the same range
    // error.
    const QString text = jsonTextForm(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<qint64> epoch = parseIntegerText(text))
        return epochToMs(*epoch, value);
    return AppDateUtils::parseServerInstantMs(text);
}

// In order of precedence. "created_at" must stay first, because normalizeJson treats the entries
// after it as the aliases to remove.
const QLatin1String timeKeys[] = {QLatin1String("created_at"), QLatin1String("createdAt"), QLatin1String("sent_at"),
                                  QLatin1String("sentAt"),     QLatin1String("timestamp"), QLatin1String("time")};

// An explicit "quote_message_id" wins. Otherwise "related_id" names the quoted message, but only
// when "related_type" is exactly "quote"; for other messages it has another meaning.
std::optional<qint64> quoteMessageIdOf(const QJsonObject &json)
{
    const QJsonValue quoteId = json.value(QLatin1String("quote_message_id"));
    if (!quoteId.isNull() && !quoteId.isUndefined())
        return LenientJson::toInt(quoteId);
    if (json.value(QLatin1String("related_type")) == QJsonValue(QStringLiteral("quote")))
        return LenientJson::toIntUnlessNull(json.value(QLatin1String("related_id")));
    return std::nullopt;
}

// Leaves the key out when the value is absent, unlike orNull, which writes a null.
template<typename T>
void insertIfPresent(QJsonObject &json, const QString &key, const std::optional<T> &value)
{
    if (value)
        json.insert(key, *value);
}

} // namespace

std::optional<bool> Message::_parseBool(const QJsonValue &value)
{
    return LenientJson::toOptionalBool(value);
}

MessageType Message::_messageTypeFromJson(const QJsonObject &json)
{
    // "message_type" wins over "type", and a message with neither is read as text. A value that is
    // not a string is looked up by its text form.
    const QJsonValue type = LenientJson::firstNonNull(json, {QLatin1String("message_type"), QLatin1String("type")});
    return messageTypeFromName(type.isNull() ? QStringLiteral("text") : jsonTextForm(type));
}

std::optional<QDateTime> Message::_serverTime(const QJsonObject &normalized)
{
    const std::optional<qint64> ms = instantOf(normalized.value(QLatin1String("created_at")));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

std::optional<qint64> Message::createdAtMsFromJson(const QJsonObject &json)
{
    return instantOf(LenientJson::firstNonNull(
        json, {timeKeys[0], timeKeys[1], timeKeys[2], timeKeys[3], timeKeys[4], timeKeys[5]}));
}

// Both fields must change together: timelineMs() prefers createdAtMs, so setting createdAt alone
// would leave the old instant in use for ordering.
void Message::setCreatedAtMs(qint64 epochMs)
{
    createdAt = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime);
    createdAtMs = epochMs;
}

QJsonObject Message::normalizeJson(const QJsonObject &json)
{
    // The value is picked before the aliases are removed from the copy, since it may come from one
    // of them. With {"createdAt": 5, "time": 9} the result holds just "created_at": 5. Normalising
    // the result again changes nothing.
    const QJsonValue time =
        LenientJson::firstNonNull(json, {timeKeys[0], timeKeys[1], timeKeys[2], timeKeys[3], timeKeys[4], timeKeys[5]});
    QJsonObject normalized = json;
    for (const QLatin1String alias : std::span(timeKeys).subspan(1))
        normalized.remove(alias);
    if (!time.isNull())
        normalized.insert(QStringLiteral("created_at"), time);
    return normalized;
}

Message Message::fromJson(const QJsonObject &raw)
{
    using LenientJson::toInt;
    using LenientJson::toIntUnlessNull;
    using LenientJson::toOptionalText;
    // From here on "created_at" is the one time key to read.
    const QJsonObject json = normalizeJson(raw);
    Message message;
    message.id = toInt(json.value(QLatin1String("id")));
    message.conversationId = toInt(json.value(QLatin1String("conversation_id")));
    message.senderId = toInt(json.value(QLatin1String("sender_id")));
    message.content = StrictJson::optionalText(json.value(QLatin1String("content")), QStringLiteral("content"));
    message.messageType = _messageTypeFromJson(json);
    message.mediaUrl =
        toOptionalText(LenientJson::firstNonNull(json, {QLatin1String("media_url"), QLatin1String("file_url")}));
    message.relatedId = toIntUnlessNull(json.value(QLatin1String("related_id")));
    message.isRead =
        StrictJson::optionalBool(json.value(QLatin1String("is_read")), QStringLiteral("is_read")).value_or(false);
    // Without a time both createdAt and createdAtMs stay absent, and timelineMs() gives 0.
    if (const std::optional<qint64> ms = instantOf(json.value(QLatin1String("created_at"))))
        message.setCreatedAtMs(*ms);
    message.requestId = toOptionalText(json.value(QLatin1String("request_id")));
    message.clientMsgId =
        toOptionalText(LenientJson::firstNonNull(json, {QLatin1String("client_msg_id"), QLatin1String("clientMsgId")}));
    message.seq = toIntUnlessNull(json.value(QLatin1String("seq")));
    message.status = StrictJson::optionalText(json.value(QLatin1String("status")), QStringLiteral("status"))
                         .value_or(QStringLiteral("sent"));
    message.uploadProgress = LenientJson::toOptionalReal(json.value(QLatin1String("upload_progress")));
    message.failureCode = toOptionalText(json.value(QLatin1String("failure_code")));
    message.failureMessage = toOptionalText(json.value(QLatin1String("failure_message")));
    message.retryable = _parseBool(json.value(QLatin1String("retryable")));
    message.quoteMessageId = quoteMessageIdOf(json);
    message.quotePreview = toOptionalText(json.value(QLatin1String("quote_preview")));
    // Either sign of a recall is enough, so this must come after status has been read.
    message.isRecalled =
        LenientJson::isTrue(json.value(QLatin1String("is_recalled"))) || message.status == QLatin1String("recalled");
    return message;
}

QJsonObject Message::toJson() const
{
    using JsonValues::orNull;
    // These keys are always written, with null for an absent value. The time is null when
    // createdAt is absent; otherwise timelineMs() supplies the instant, which also covers a
    // message whose creator set createdAt alone.
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("conversation_id"), conversationId},
        {QStringLiteral("sender_id"), senderId},
        {QStringLiteral("content"), orNull(content)},
        {QStringLiteral("message_type"), messageTypeName(messageType)},
        {QStringLiteral("media_url"), orNull(mediaUrl)},
        {QStringLiteral("related_id"), orNull(relatedId)},
        {QStringLiteral("is_read"), isRead},
        {QStringLiteral("created_at"),
         createdAt ? QJsonValue(AppDateUtils::toUtcIsoText(QDateTime::fromMSecsSinceEpoch(timelineMs(), Qt::UTC)))
                   : QJsonValue()},
        {QStringLiteral("request_id"), orNull(requestId)},
        {QStringLiteral("client_msg_id"), orNull(clientMsgId)},
        {QStringLiteral("seq"), orNull(seq)},
        {QStringLiteral("status"), status},
        {QStringLiteral("is_recalled"), isRecalled},
    };
    insertIfPresent(json, QStringLiteral("upload_progress"), uploadProgress);
    insertIfPresent(json, QStringLiteral("failure_code"), failureCode);
    insertIfPresent(json, QStringLiteral("failure_message"), failureMessage);
    insertIfPresent(json, QStringLiteral("retryable"), retryable);
    // "related_type" is not written, so a quote found through it is kept by this key, which
    // quoteMessageIdOf reads first.
    insertIfPresent(json, QStringLiteral("quote_message_id"), quoteMessageId);
    insertIfPresent(json, QStringLiteral("quote_preview"), quotePreview);
    return json;
}

Message Message::copyWith(const Changes &changes) const
{
    // Tests presence, not the value: a given false or empty string replaces the current one, and
    // an absent change keeps it. A field can therefore not be cleared through pick, which is why
    // the two clear flags exist.
    const auto pick = [](const auto &given, const auto &current) { return given ? given : current; };
    Message copy = *this;
    copy.clientMsgId = pick(changes.clientMsgId, clientMsgId);
    copy.content = pick(changes.content, content);
    copy.failureCode = pick(changes.failureCode, failureCode);
    copy.failureMessage = pick(changes.failureMessage, failureMessage);
    copy.id = changes.id.value_or(id);
    copy.isRead = changes.isRead.value_or(isRead);
    copy.isRecalled = changes.isRecalled.value_or(isRecalled);
    copy.mediaUrl = pick(changes.mediaUrl, mediaUrl);
    copy.retryable = pick(changes.retryable, retryable);
    copy.status = changes.status.value_or(status);
    copy.tempBytes = pick(changes.tempBytes, tempBytes);
    copy.uploadProgress = pick(changes.uploadProgress, uploadProgress);
    // Runs after the picks, so clearFailure wins over a failureCode, failureMessage or retryable
    // given in the same changes. Without retryable, canRetry() is false.
    if (changes.clearFailure) {
        copy.failureCode.reset();
        copy.failureMessage.reset();
        copy.retryable.reset();
    }
    // Separate from clearFailure, so a failure can be cleared while the picked media is kept for
    // the next attempt.
    if (changes.clearTempBytes)
        copy.tempBytes.reset();
    return copy;
}
