#pragma once

#include "platform/providers/provider_family.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/community/community_detail_state.h"
#include "providers/feed/post_list_change.h"

#include <QJsonValue>
#include <QString>

#include <optional>

#include <qcorotask.h>

class CommunityApiService;
class ProviderContainer;

// Keeps one community's page: the community, its first ten members and its
// posts in the order "latest" or "hot". Every load asks the server; nothing
// is cached. An unsuccessful detail answer yields a placeholder community
// with this id, an unsuccessful list answer an empty list; answers that
// cannot be read set the error and keep what was shown.
//
// One notifier per community id, so pages of different communities never
// write into each other's state and every request names this notifier's id.
// UI thread only. Overlapping loads carry generations: a community load or a
// posts load that a later one has overtaken drops its answer. Operations
// never throw.
class CommunityDetailNotifier final : public StateNotifier<CommunityDetailState> {
public:
    static constexpr int memberPreviewLimit = 10;
    static constexpr int postsLimit = 20;
    static const QString loadFailedText;      // "社群加载失败，请重试"
    static const QString postsLoadFailedText; // "帖子加载失败，请重试"

    CommunityDetailNotifier(qint64 communityId, CommunityApiService &api);

    qint64 communityId() const { return _communityId; }

    // The community, then its members, then its posts in the current order.
    QCoro::Task<> load();
    // Sets the order ("hot" or "latest") and reloads the posts.
    QCoro::Task<> loadPosts(bool hot = false);
    // The shown community's membership: the status always, the role when given.
    void updateMembershipStatus(const QString &status, const std::optional<QString> &myRole = std::nullopt);
    void updatePostLike(qint64 postId, bool isLiked, qint64 likeCount);
    // Adds `delta` to the post's like count (never below 0); with
    // `onlyIfLiked`, only while the post's like state still equals it.
    void applyPostLikeDelta(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked = std::nullopt);
    // Takes an edit, a deletion or a block made anywhere (announced to the post hub).
    void followPostListChange(const PostListChange &change);
    // Leaves out the posts of the users the container's account has blocked,
    // from now on; an unblock loads the posts again.
    void followBlockedAuthors(ProviderContainer &container);

private:
    QCoro::Task<> _loadPosts();
    Community placeholder() const;

    qint64 _communityId;
    CommunityApiService &_api;
    quint64 _loadGeneration = 0;
    quint64 _postsGeneration = 0;
    BlockedAuthors _blocked;
    // The posts of a post answer: a list, or an object's "posts" list.
    static QList<Post> _extractPosts(const std::optional<QJsonValue> &data);
};

// Keyed by community id; a value lives while a page watches it, and the next
// page of that community starts from the initial state (order "latest").
extern const ProviderFamily<StateNotifierProvider<CommunityDetailNotifier>, qint64> communityDetailProvider;
