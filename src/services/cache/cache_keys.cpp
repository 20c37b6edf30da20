/*
 * Builds cache keys by putting ids or names into fixed layouts separated by colons, without
 * checking the input. Code that reads, writes or drops an entry must use the same layout to the
 * letter, and CacheManifest::domainOf() relies on the text before the first colon.
 */
#include "services/cache/cache_keys.h"

QString CacheKeys::msgRecent(qint64 conversationId)
{
    return QStringLiteral("msg:%1:recent").arg(conversationId);
}

// Conversation 42 of user "7" gives "msg:7:42:recent", while msgRecent(42) gives "msg:42:recent",
// so the two never share an entry.
QString CacheKeys::msgRecentByUser(qint64 conversationId, const QString &userId)
{
    return QStringLiteral("msg:") + userId + QLatin1Char(':') + QString::number(conversationId)
           + QStringLiteral(":recent");
}

QString CacheKeys::msgWarmup(qint64 conversationId)
{
    return QStringLiteral("msg:%1:1").arg(conversationId);
}

QString CacheKeys::communityChatRecent(qint64 communityId)
{
    return QStringLiteral("community:%1:chat:recent").arg(communityId);
}

QString CacheKeys::communityChatConversation(qint64 communityId)
{
    return QStringLiteral("community:%1:conversation").arg(communityId);
}

QString CacheKeys::feedTrackPosts(const QString &track)
{
    return QStringLiteral("feed:") + track + QStringLiteral(":posts");
}

QString CacheKeys::userPosts(const QString &userId)
{
    return QStringLiteral("user:") + userId + QStringLiteral(":posts");
}

QString CacheKeys::userLiked(qint64 userId)
{
    return QStringLiteral("user:%1:liked:1").arg(userId);
}

QString CacheKeys::userLikeCount(qint64 userId)
{
    return QStringLiteral("user:%1:likes").arg(userId);
}

// Delegates to the text overload, so a numeric id and the same id as text reach one entry.
QString CacheKeys::userProfile(qint64 userId)
{
    return userProfile(QString::number(userId));
}

QString CacheKeys::userProfile(const QString &userId)
{
    return QStringLiteral("user:") + userId + QStringLiteral(":profile");
}

QString CacheKeys::postDetail(qint64 postId)
{
    return QStringLiteral("post:%1:detail").arg(postId);
}

QString CacheKeys::comicDetail(qint64 eventId)
{
    return QStringLiteral("comic:%1:detail").arg(eventId);
}

QString CacheKeys::comicEvents(const QString &city)
{
    // An empty city and "全部" (all) both mean no filter and share one key; "上海" gets
    // "comic:events:上海".
    if (city.isEmpty() || city == QStringLiteral("全部"))
        return QStringLiteral("comic:events");
    return QStringLiteral("comic:events:") + city;
}
