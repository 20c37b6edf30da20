#pragma once

#include <QString>

#include <optional>

// Server error codes that carry their own user text and retry rule.
namespace ApiErrorCodes {

inline const QString contentRejected = QStringLiteral("CONTENT_REJECTED");
inline const QString moderationUnavailable = QStringLiteral("MODERATION_UNAVAILABLE");
inline const QString accountDisabled = QStringLiteral("ACCOUNT_DISABLED");

// The fixed Chinese text of a known code; none for any other code.
inline std::optional<QString> fixedMessage(const std::optional<QString> &code)
{
    if (code == contentRejected)
        return QStringLiteral("内容未通过审核");
    if (code == moderationUnavailable)
        return QStringLiteral("内容审核服务暂不可用，请稍后重试");
    if (code == accountDisabled)
        return QStringLiteral("账号已停用");
    return std::nullopt;
}

// The retry rule a known code imposes; none for any other code.
inline std::optional<bool> fixedRetryable(const std::optional<QString> &code)
{
    if (code == contentRejected || code == accountDisabled)
        return false;
    if (code == moderationUnavailable)
        return true;
    return std::nullopt;
}

} // namespace ApiErrorCodes
