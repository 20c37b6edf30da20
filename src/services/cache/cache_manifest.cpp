/*
 * Holds a fixed catalogue of cache key patterns and answers which entry and data version belong to
 * a key. A lookup tries the exact key first and then the key's domain, where the first match in
 * catalogue order wins, so the order of the entries matters. Placeholders and "*" are plain text
 * here and are never expanded.
 */
#include "services/cache/cache_manifest.h"

#include <algorithm>

namespace {

CacheEntry fixed(const char *pattern, const char *domain, const char *describes)
{
    return {QString::fromUtf8(pattern), QString::fromUtf8(domain), false, 1, QString::fromUtf8(describes)};
}

CacheEntry templated(const char *pattern, const char *domain, const char *describes)
{
    return {QString::fromUtf8(pattern), QString::fromUtf8(domain), true, 1, QString::fromUtf8(describes)};
}

template<typename Predicate>
std::optional<CacheEntry> firstWhere(Predicate predicate)
{
    // Returns a copy of the entry, so callers hold nothing that points into the catalogue.
    const QList<CacheEntry> &all = CacheManifest::entries();
    const auto found = std::find_if(all.cbegin(), all.cend(), predicate);
    if (found == all.cend())
        return std::nullopt;
    return *found;
}

} // namespace

const QList<CacheEntry> &CacheManifest::entries()
{
    // Built once, on the first call; the returned reference stays valid from then on.
    static const QList<CacheEntry> catalogue{
        fixed("conv:full:list", "conv", "the full conversation list"),
        fixed("conv:*:list", "conv", "invalidation pattern of the conversation domain"),
        templated("msg:{convId}:1", "msg", "a conversation's warm-up page (page 1)"),
        templated("msg:{convId}:recent", "msg", "a conversation's recent messages at run time"),
        templated("msg:{userId}:{convId}:recent", "msg", "recent messages per user"),
        fixed("feed:1:posts", "feed", "first page of the home feed"),
        templated("feed:{page}:posts", "feed", "feed pages"),
        templated("user:{userId}:profile", "user", "user profile"),
        templated("user:{userId}:posts", "user", "a user's posts"),
        templated("user:{userId}:posts:{page}", "user", "a user's posts, paged"),
        templated("user:{userId}:liked:1", "user", "posts a user liked"),
        fixed("notif:list:1", "notif", "first page of notifications"),
        fixed("notif:*", "notif", "invalidation pattern of the notification domain"),
        fixed("explore:trending_topics", "explore", "trending topics"),
        fixed("explore:trending_posts", "explore", "trending posts"),
        fixed("explore:suggested_users", "explore", "suggested users"),
        templated("search:{query}:global:1", "search", "global search results"),
        fixed("community:my:list", "community", "the user's communities"),
        templated("post:{postId}:detail", "post", "post detail"),
        fixed("comic:events", "comic", "comic-convention event list"),
        templated("comic:{eventId}:detail", "comic", "comic-convention event detail"),
    };
    return catalogue;
}

std::optional<CacheEntry> CacheManifest::byKey(const QString &key)
{
    // Templates are left out because their pattern is no real key. "feed:1:posts" is found,
    // "feed:2:posts" is not.
    return firstWhere([&](const CacheEntry &entry) { return !entry.isTemplate && entry.keyPattern == key; });
}

std::optional<CacheEntry> CacheManifest::byDomainMatch(const QString &key)
{
    const QString domain = domainOf(key);
    // Fixed entries go before templates: "feed:2:posts" yields the entry "feed:1:posts". The "msg"
    // domain has no fixed entry, so "msg:42:recent" yields its first template, "msg:{convId}:1".
    // The result therefore speaks for the domain, not for the exact pattern.
    if (auto entry = firstWhere([&](const CacheEntry &e) { return !e.isTemplate && e.domain == domain; }))
        return entry;
    return firstWhere([&](const CacheEntry &e) { return e.isTemplate && e.domain == domain; });
}

// Both helpers above give every entry version 1, so the answer is currently 1 for any key. If
// versions start to differ, a key without an exact entry takes the version of the entry
// byDomainMatch() picks, not that of the template it looks like.
qint64 CacheManifest::expectedVersion(const QString &key)
{
    if (auto entry = byKey(key))
        return entry->version;
    if (auto entry = byDomainMatch(key))
        return entry->version;
    return 1;
}

QString CacheManifest::domainOf(const QString &key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // "user:7:profile" gives "user"; a key without a colon is its own domain.
    return colon < 0 ? key : key.left(colon);
}
