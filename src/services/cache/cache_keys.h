#pragma once

#include <QString>

// Builders for the cache keys that several places share. Ids are written in
// decimal; the first segment is the key's domain, which selects its lifetime.
class CacheKeys {
public:
    CacheKeys() = delete;

    static QString msgRecent(qint64 conversationId);
    // The user id comes first so that one pattern can drop a conversation for every user.
    static QString msgRecentByUser(qint64 conversationId, const QString &userId);
    static QString msgWarmup(qint64 conversationId);
    static QString communityChatRecent(qint64 communityId);
    static QString communityChatConversation(qint64 communityId);
    static QString feedTrackPosts(const QString &track);
    static QString userPosts(const QString &userId);
    static QString userLiked(qint64 userId);
    static QString userLikeCount(qint64 userId);
    static QString userProfile(qint64 userId);
    static QString userProfile(const QString &userId); // the id as stored with the session
    static QString postDetail(qint64 postId);
    static QString comicDetail(qint64 eventId);
    // The first page of the event timeline: "comic:events" for every city, a
    // key of its own for each single city so that cities never share a page.
    static QString comicEvents(const QString &city);
};
