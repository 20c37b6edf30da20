/*
 * Picks the one sentence to show for a failed call. A known code decides alone, before the message
 * is looked at; otherwise the trimmed message has to pass a word filter, and a blank or filtered
 * message gives way to the caller's fallback.
 */
#include "services/api/api_failure_message.h"

#include "platform/http/http_exception.h"
#include "services/api/api_error_codes.h"

namespace {

bool _looksUnsafeUserMessage(const QString &message)
{
    // A failure without a usable answer carries the HTTP client's own account of it.
    if (isHttpFailureDescription(message))
        return true;
    static const QStringList technical{
        QStringLiteral("exception"), QStringLiteral("traceback"),  QStringLiteral("stack trace"),
        QStringLiteral("sensitive"), QStringLiteral("moderation"), QStringLiteral("regex"),
        QStringLiteral("threshold"), QStringLiteral("hit term"),
    };
    static const QStringList moderation{
        QStringLiteral("敏感词"),     QStringLiteral("违规词"),   QStringLiteral("命中"),
        QStringLiteral("未通过审核"), QStringLiteral("内容审核"), QStringLiteral("审核服务"),
    };
    // Lower-casing serves the English words, so "Traceback" is caught by "traceback"; the Chinese
    // ones are compared with the message as it stands. Both lists match substrings, so
    // "exceptional" is held back as well.
    const QString lower = message.toLower();
    for (const QString &word : technical) {
        if (lower.contains(word))
            return true;
    }
    for (const QString &word : moderation) {
        if (message.contains(word))
            return true;
    }
    return false;
}

} // namespace

QString apiFailureMessage(const std::optional<QString> &code, const std::optional<QString> &message,
                          const QString &fallback)
{
    if (const auto fixed = ApiErrorCodes::fixedMessage(code))
        return *fixed;
    const QString trimmed = message.value_or(QString()).trimmed();
    if (!trimmed.isEmpty() && !_looksUnsafeUserMessage(trimmed))
        return trimmed;
    return fallback;
}
