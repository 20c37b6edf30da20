/*
 * Maps failure codes to fixed display texts and turns the reliable channel's failures into the
 * form the chat screens use. A code without a text of its own, such as "SEND_FAILED", gets the
 * general text at the end.
 */
#include "services/chat/chat_send_failure.h"

QString safeChatFailureMessage(const QString &code, const QString &message)
{
    Q_UNUSED(message) // deliberately ignored: see the header
    if (code == QLatin1String("CONTENT_REJECTED"))
        return QStringLiteral("内容未通过审核");
    if (code == QLatin1String("MODERATION_UNAVAILABLE"))
        return QStringLiteral("内容审核服务暂不可用，请稍后重试");
    if (code == channelGaveUpCode)
        return QStringLiteral("发送失败：已达最大重试次数");
    if (code == QLatin1String("CONVERSATION_NOT_FOUND"))
        return QStringLiteral("会话不存在");
    if (code == QLatin1String("FORBIDDEN"))
        return QStringLiteral("无权在此会话发送消息");
    return QStringLiteral("发送失败");
}

ChatSendFailure ChatSendFailure::fromReliable(const realtime::SendFailure &failure)
{
    ChatSendFailure result;
    result.clientMsgId = failure.clientMsgId;
    result.code = failure.code.value_or(QStringLiteral("SEND_FAILED"));
    result.message = safeChatFailureMessage(result.code, failure.message);
    // The order matters: rejected content and final failures are settled first, so a final failure
    // stays closed to retries even if its code is one of the temporary ones below.
    if (result.code == QLatin1String("CONTENT_REJECTED") || failure.isFinal())
        result.retryable = false;
    // The channel giving up on its own resends is no refusal: the user may send it again.
    else if (result.code == QLatin1String("MODERATION_UNAVAILABLE") || result.code == channelGaveUpCode)
        result.retryable = true;
    else
        result.retryable = failure.retryable;
    return result;
}
