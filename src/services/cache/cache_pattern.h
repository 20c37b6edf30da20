#pragma once

#include <QRegularExpression>
#include <QString>

// Invalidation patterns: a key in which "*" stands for identifiers. Every
// other character is literal, since a key segment may hold search text.
class CachePattern {
public:
    CachePattern() = delete;

    static bool isPattern(const QString &keyOrPattern);

    // For the memory level: "*" matches exactly one non-empty segment without ":".
    static QRegularExpression memoryExpression(const QString &pattern);

    // For the database level: a LIKE pattern with "\" as its escape character,
    // in which "*" matches any run of characters, colons included, or none.
    static QString likePattern(const QString &pattern);
};
