/*
 * Splits a pattern at each "*", escapes the literal pieces and joins them again with the wildcard
 * of a regular expression or of SQL LIKE.
 */
#include "services/cache/cache_pattern.h"

#include <QStringList>

namespace {

const QLatin1Char wildcard('*');

QString escapeLike(const QString &literal)
{
    QString escaped;
    escaped.reserve(literal.size());
    for (const QChar c : literal) {
        // The escape character is escaped too, or a backslash in a key would change the meaning of
        // the character after it.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

} // namespace

bool CachePattern::isPattern(const QString &keyOrPattern)
{
    return keyOrPattern.contains(wildcard);
}

QRegularExpression CachePattern::memoryExpression(const QString &pattern)
{
    QStringList literals = pattern.split(wildcard);
    for (QString &literal : literals)
        literal = QRegularExpression::escape(literal);
    // The anchors make the whole key count: "user:*" takes "user:7" but neither "user:" nor
    // "user:7:posts".
    return QRegularExpression(QLatin1Char('^') + literals.join(QStringLiteral("[^:]+")) + QLatin1Char('$'));
}

QString CachePattern::likePattern(const QString &pattern)
{
    QStringList literals = pattern.split(wildcard);
    for (QString &literal : literals)
        literal = escapeLike(literal);
    // For example, "feed_a:*" becomes "feed\_a:%".
    return literals.join(QLatin1Char('%'));
}
