/*
 * Removes one user's profile, posts and likes entries from the data layer by awaiting one
 * invalidation per key; the short overload runs the same loop on the shared DataLayer instance.
 */
#include "providers/blocking/blocked_user_profile_cache.h"

#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

QCoro::Task<> invalidateBlockedUserProfileCache(qint64 userId, DataLayer &dataLayer)
{
    const QString postsKey = CacheKeys::userPosts(QString::number(userId));
    // The bare posts key is listed besides the ":*" form, because that form asks for a colon after
    // it.
    const QStringList keys{CacheKeys::userProfile(userId), postsKey, postsKey + QStringLiteral(":*"),
                           CacheKeys::userLiked(userId), CacheKeys::userLikeCount(userId)};
    for (const QString &key : keys) {
        auto invalidating = dataLayer.invalidate(key);
        co_await std::move(invalidating);
    }
}

QCoro::Task<> invalidateBlockedUserProfileCache(qint64 userId)
{
    auto invalidating = invalidateBlockedUserProfileCache(userId, DataLayer::instance());
    co_await std::move(invalidating);
}
