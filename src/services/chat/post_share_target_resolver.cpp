/*
 * Builds the list of friends and communities a post can be shared to, those with a conversation
 * first. Friends and communities come from the cache or, when it holds none, from their services;
 * conversations come from the cache or the local database. The lists meet through text keys such
 * as "friend:7" and "community:3", which conversationKey() and PostShareTarget::stableKey() must
 * spell alike, or ordering and the recent mark stop matching. A failed service request gives an
 * empty list, so the other kind of target can still be offered.
 */
#include "services/chat/post_share_target_resolver.h"

#include "services/api/communities/community_api_service.h"
#include "services/api/social/friend_service.h"
#include "services/cache/data_layer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// The friend and community entries are both read and written back under these keys; the
// conversation entry is only read here.
const QString friendListKey = QStringLiteral("friend:list");
const QString communityListKey = QStringLiteral("community:my:list");
const QString conversationListKey = QStringLiteral("conv:full:list");

DataLayer::Fetch cacheOnly()
{
    // Yields null instead of asking a server, so the loaders can look into the cache first and
    // decide for themselves what to do when it holds nothing usable.
    return []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); };
}

// Reads a list of records from any of the accepted answer shapes and keeps those with a positive
// id. Record needs a static fromJson() and an id.
template<typename Record>
QList<Record> parseRecords(const QJsonValue &data, const QStringList &keys)
{
    QList<Record> records;
    for (const QJsonValue &item : _extractPostShareItems(data, keys)) {
        if (!item.isObject())
            continue;
        // The try block is inside the loop, so a malformed entry costs only itself and not the
        // whole list.
        try {
            Record record = Record::fromJson(item.toObject());
            if (record.id > 0)
                records << record;
        } catch (const std::exception &) {
            // An entry of another shape is skipped like one without an id.
        }
    }
    return records;
}

std::optional<QString> conversationKey(const Conversation &conversation)
{
    // A community conversation without a community id falls through to the other user. With
    // neither there is no key, and the conversation affects neither order nor recent mark.
    if (conversation.type == QLatin1String("community") && conversation.communityId)
        return QStringLiteral("community:%1").arg(*conversation.communityId);
    if (conversation.otherUser && conversation.otherUser->id >= 1)
        return QStringLiteral("friend:%1").arg(conversation.otherUser->id);
    return std::nullopt;
}

// Writes a bare array, the shape _extractPostShareItems() accepts at once when the cache is read
// again.
template<typename Record>
QJsonArray toJsonList(const QList<Record> &records)
{
    QJsonArray list;
    for (const Record &record : records)
        list.append(record.toJson());
    return list;
}

} // namespace

QString PostShareTarget::stableKey() const
{
    // A target without its record gets id 0, which no parsed friend or community has, because
    // parseRecords() drops ids below 1.
    if (type == PostShareTargetType::community)
        return QStringLiteral("community:%1").arg(community ? community->id : 0);
    return QStringLiteral("friend:%1").arg(user ? user->id : 0);
}

QString PostShareTarget::title() const
{
    if (type == PostShareTargetType::community)
        return community ? community->name : QStringLiteral("未知社群");
    if (!user)
        return QStringLiteral("未知好友");
    // An empty display name counts as missing, so the title falls back to the username.
    return user->displayName && !user->displayName->isEmpty() ? *user->displayName : user->username;
}

QString PostShareTarget::subtitle() const
{
    return type == PostShareTargetType::community ? QStringLiteral("社群 · 发送帖子卡片")
                                                  : QStringLiteral("好友 · 发送帖子卡片");
}

// Changes only the recent mark; the record and sourceIndex stay as they were.
PostShareTarget PostShareTarget::copyWith(bool recent) const
{
    PostShareTarget copy = *this;
    copy.isRecent = recent;
    return copy;
}

PostShareTargetResolver::Sources PostShareTargetResolver::Sources::app()
{
    Sources sources;
    sources.dataLayer = &DataLayer::instance();
    // The service instances are looked up when a request is made, not when the sources are put
    // together.
    sources.getFriends = [] { return FriendService::instance().getFriends(); };
    sources.getMyCommunities = [] { return CommunityApiService::instance().getMy(); };
    return sources;
}

PostShareTargetResolver::PostShareTargetResolver(Sources sources) : _sources(std::move(sources)) {}

QCoro::Task<QList<PostShareTarget>> PostShareTargetResolver::loadTargets()
{
    // A QCoro task starts running when it is called, so all three loads are under way before the
    // first co_await and their waiting times overlap.
    QCoro::Task<QList<User>> friendsLoad = _loadFriends();
    QCoro::Task<QList<Community>> communitiesLoad = _loadCommunities();
    QCoro::Task<QList<Conversation>> conversationsLoad = _loadConversations();
    const QList<User> friends = co_await std::move(friendsLoad);
    const QList<Community> communities = co_await std::move(communitiesLoad);
    const QList<Conversation> conversations = co_await std::move(conversationsLoad);

    QList<PostShareTarget> targets;
    // sourceIndex runs on across both loops: with three friends they get 0 to 2 and the first
    // community gets 3. Among targets without a conversation, friends therefore come before
    // communities.
    for (const User &user : friends)
        targets << PostShareTarget{PostShareTargetType::friend_, user, std::nullopt, int(targets.size()), false};
    for (const Community &community : communities)
        targets << PostShareTarget{PostShareTargetType::community, std::nullopt, community, int(targets.size()), false};
    // Every conversation that yields a key counts as recent; there is no limit on age or number.
    const QStringList recentList = postShareRecentTargetKeys(conversations);
    const QSet<QString> recent(recentList.begin(), recentList.end());
    QList<PostShareTarget> ordered = sortPostShareTargetsByConversationOrder(conversations, targets);
    for (PostShareTarget &target : ordered)
        if (recent.contains(target.stableKey()))
            target = target.copyWith(true);
    co_return ordered;
}

QCoro::Task<QList<User>> PostShareTargetResolver::_loadFriends()
{
    QCoro::Task<QueryResult> reading = _sources.dataLayer->query(friendListKey, cacheOnly());
    const QueryResult cached = co_await std::move(reading);
    QList<User> friends = parsePostShareFriends(cached.data);
    // Cached friends are returned without a request. An empty cached list counts as a miss and
    // asks the service.
    if (!friends.isEmpty())
        co_return friends;
    try {
        QCoro::Task<RawApiResponse> asking = _sources.getFriends();
        const RawApiResponse reply = co_await std::move(asking);
        if (!reply.success)
            co_return QList<User>{};
        // A successful reply without data is read as null and gives no friends.
        friends = parsePostShareFriends(reply.data.value_or(QJsonValue()));
        // An empty result is not cached, so it cannot replace an entry and the next load asks
        // again.
        if (!friends.isEmpty()) {
            QCoro::Task<> writing = _sources.dataLayer->write(friendListKey, toJsonList(friends), listTtlSeconds);
            co_await std::move(writing);
        }
        co_return friends;
    } catch (const std::exception &) {
        co_return QList<User>{};
    }
}

// Works as _loadFriends() does, with the community entry and service: cache first, then one
// request whose non-empty result is stored.
QCoro::Task<QList<Community>> PostShareTargetResolver::_loadCommunities()
{
    QCoro::Task<QueryResult> reading = _sources.dataLayer->query(communityListKey, cacheOnly());
    const QueryResult cached = co_await std::move(reading);
    QList<Community> communities = parsePostShareCommunities(cached.data);
    if (!communities.isEmpty())
        co_return communities;
    try {
        QCoro::Task<RawApiResponse> asking = _sources.getMyCommunities();
        const RawApiResponse reply = co_await std::move(asking);
        if (!reply.success)
            co_return QList<Community>{};
        communities = parsePostShareCommunities(reply.data.value_or(QJsonValue()));
        if (!communities.isEmpty()) {
            QCoro::Task<> writing =
                _sources.dataLayer->write(communityListKey, toJsonList(communities), listTtlSeconds);
            co_await std::move(writing);
        }
        co_return communities;
    } catch (const std::exception &) {
        co_return QList<Community>{};
    }
}

QCoro::Task<QList<Conversation>> PostShareTargetResolver::_loadConversations()
{
    QCoro::Task<QueryResult> reading = _sources.dataLayer->query(conversationListKey, cacheOnly());
    const QueryResult cached = co_await std::move(reading);
    // An empty cached array is treated like a missing one, and the local database is read instead.
    // No server is asked for conversations here.
    if (cached.data.isArray() && !cached.data.toArray().isEmpty()) {
        QList<Conversation> conversations;
        for (const QJsonValue &entry : cached.data.toArray()) {
            if (!entry.isObject())
                continue;
            try {
                // No id is checked at this point; conversations that identify no target are passed
                // over later by conversationKey().
                conversations << Conversation::fromJson(entry.toObject());
            } catch (const std::exception &) {
                // A damaged cached entry is left out.
            }
        }
        co_return conversations;
    }
    QCoro::Task<QList<Conversation>> loading = _sources.dataLayer->loadConversationsFromDb();
    co_return co_await std::move(loading);
}

// Finds the list inside an answer that may be a bare array or wrapped in objects, trying the keys
// in the given order at each level. For {"data":{"items":[...]}} the friend keys before "data" are
// absent at the top, so it descends into "data" and returns "items".
QJsonArray _extractPostShareItems(const QJsonValue &data, const QStringList &keys)
{
    if (data.isArray())
        return data.toArray();
    if (!data.isObject())
        return {};
    const QJsonObject map = data.toObject();
    for (const QString &key : keys) {
        const QJsonValue value = map.value(key);
        // The first key holding an array ends the search even if that array is empty:
        // {"friends":[],"items":[x]} gives no entries.
        if (value.isArray())
            return value.toArray();
        // An object that yields nothing does not end the search; the next key is tried.
        if (value.isObject()) {
            QJsonArray nested = _extractPostShareItems(value, keys);
            if (!nested.isEmpty())
                return nested;
        }
    }
    return {};
}

QList<User> parsePostShareFriends(const QJsonValue &data)
{
    // Order matters: the specific names are tried before the general "items" and "data".
    return parseRecords<User>(
        data, {QStringLiteral("friends"), QStringLiteral("users"), QStringLiteral("items"), QStringLiteral("data")});
}

QList<Community> parsePostShareCommunities(const QJsonValue &data)
{
    return parseRecords<Community>(data,
                                   {QStringLiteral("communities"), QStringLiteral("items"), QStringLiteral("data")});
}

// Lists each key once, in the order of its first conversation.
QStringList postShareRecentTargetKeys(const QList<Conversation> &conversations)
{
    QStringList keys;
    for (const Conversation &conversation : conversations)
        if (const std::optional<QString> key = conversationKey(conversation); key && !keys.contains(*key))
            keys << *key;
    return keys;
}

QList<PostShareTarget> sortPostShareTargetsByConversationOrder(const QList<Conversation> &conversations,
                                                               const QList<PostShareTarget> &targets)
{
    QHash<QString, int> position;
    // Only the first position of a key is kept, as a later insert would overwrite it and move the
    // target down.
    for (int i = 0; i < conversations.size(); ++i)
        if (const std::optional<QString> key = conversationKey(conversations.at(i)); key && !position.contains(*key))
            position.insert(*key, i);
    QList<PostShareTarget> sorted = targets;
    // Targets with a conversation come first, in conversation order; the rest keep their loading
    // order. With conversations friend:7, community:3 and targets friend 5, friend 7, community 3,
    // the result is friend 7, community 3, friend 5.
    std::stable_sort(sorted.begin(), sorted.end(), [&position](const PostShareTarget &a, const PostShareTarget &b) {
        const auto pa = position.constFind(a.stableKey());
        const auto pb = position.constFind(b.stableKey());
        const bool hasA = pa != position.constEnd();
        const bool hasB = pb != position.constEnd();
        if (hasA && hasB)
            return *pa < *pb;
        // Exactly one of the two has a conversation, and that one goes first.
        if (hasA != hasB)
            return hasA;
        return a.sourceIndex < b.sourceIndex;
    });
    return sorted;
}

QList<PostShareTarget> filterPostShareTargets(const QList<PostShareTarget> &targets, const QString &query)
{
    // Trimming and lowercasing make the search ignore case and outer spaces; a blank query returns
    // the whole list.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return targets;
    QList<PostShareTarget> matches;
    for (const PostShareTarget &target : targets) {
        // The subtitle is searched too, so typing "社群" matches every community whatever its name.
        QStringList texts{target.title(), target.subtitle()};
        // The username is added separately because the title shows the display name when there is
        // one; a friend can be found by either.
        if (target.user) {
            texts << target.user->username;
            if (target.user->displayName)
                texts << *target.user->displayName;
        }
        if (target.community)
            texts << target.community->name;
        // One text containing the query is enough, and matches keep the order of the incoming
        // list.
        if (std::any_of(texts.cbegin(), texts.cend(),
                        [&needle](const QString &t) { return t.toLower().contains(needle); }))
            matches << target;
    }
    return matches;
}
