#include "providers/blocking/blocked_authors.h"

#include "platform/providers/provider_container.h"
#include "providers/blocking/blocking_providers.h"

BlockedAuthors::~BlockedAuthors()
{
    QObject::disconnect(_following);
}

bool BlockedAuthors::update(QSet<qint64> userIds)
{
    const bool unblocked = !(_userIds - userIds).isEmpty();
    _userIds = std::move(userIds);
    return unblocked;
}

// The notifier itself is followed, not the provider: once the account ends the
// list stops asking, and nothing builds a block list again behind a sign-out.
void BlockedAuthors::follow(ProviderContainer &container, std::function<void(bool unblocked)> changed)
{
    if (!container.isBuilt(blockedUsersProvider))
        return;
    BlockedUsersNotifier &blocked = container.readNotifier(blockedUsersProvider);
    QObject::disconnect(_following);
    _following = QObject::connect(&blocked, &StateNotifierBase::stateChanged, [this, &blocked, changed] {
        QSet<qint64> now = blocked.state().ids();
        if (now != _userIds)
            changed(update(std::move(now)));
    });
    // A list that already holds posts drops those of the users blocked so far.
    const bool unblocked = update(blocked.state().ids());
    if (unblocked || !_userIds.isEmpty())
        changed(unblocked);
}

bool BlockedAuthors::hides(const Post &post) const
{
    // A quoted copy may name its author only in the embedded user.
    const qint64 authorId = post.userId == 0 && post.author ? post.author->id : post.userId;
    return _userIds.contains(authorId);
}

std::optional<Post> BlockedAuthors::withQuotesHidden(const Post &post) const
{
    if (!post.quotedPost)
        return std::nullopt;
    Post shown = post;
    if (hides(*post.quotedPost)) {
        shown.quotedPost.reset();
        shown.quotedPostUnavailable = true;
        return shown;
    }
    std::optional<Post> quoted = withQuotesHidden(*post.quotedPost);
    if (!quoted)
        return std::nullopt;
    shown.quotedPost = std::make_shared<const Post>(std::move(*quoted));
    return shown;
}

bool BlockedAuthors::dropFrom(QList<Post> &posts) const
{
    if (_userIds.isEmpty())
        return false;
    bool changed = posts.removeIf([this](const Post &post) { return hides(post); }) > 0;
    for (Post &post : posts) {
        if (std::optional<Post> shown = withQuotesHidden(post)) {
            post = std::move(*shown);
            changed = true;
        }
    }
    return changed;
}

bool BlockedAuthors::dropFrom(QList<User> &users) const
{
    if (_userIds.isEmpty())
        return false;
    return users.removeIf([this](const User &user) { return _userIds.contains(user.id); }) > 0;
}
