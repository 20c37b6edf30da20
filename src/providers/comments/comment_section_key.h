#pragma once

#include <QHashFunctions>
#include <QString>

#include <tuple>

// Names one comment tree: the comments of a post ("post") or of a
// comic-convention event ("comic"), by the object's id.
struct CommentSectionKey {
    QString targetType;
    qint64 targetId = 0;

    static inline const QString postType = QStringLiteral("post");
    static inline const QString comicType = QStringLiteral("comic");

    // Posts go to the post endpoints; every other type is served by the event endpoints.
    bool isPost() const { return targetType == postType; }

    bool operator==(const CommentSectionKey &other) const
    {
        return targetType == other.targetType && targetId == other.targetId;
    }
    bool operator<(const CommentSectionKey &other) const
    {
        return std::tie(targetType, targetId) < std::tie(other.targetType, other.targetId);
    }
};

inline size_t qHash(const CommentSectionKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.targetType, key.targetId);
}
