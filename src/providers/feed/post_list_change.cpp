#include "providers/feed/post_list_change.h"

namespace {

// The user who wrote the post: its user id, or its embedded author's when the
// answer left the id out.
qint64 authorIdOf(const Post &post)
{
    if (post.userId == 0 && post.author)
        return post.author->id;
    return post.userId;
}

} // namespace

PostListChange::PostListChange(Kind kind, qint64 id, Post post) : _kind(kind), _id(id), _post(std::move(post)) {}

PostListChange PostListChange::edited(Post post)
{
    const qint64 id = post.id;
    return PostListChange(Kind::edited, id, std::move(post));
}

PostListChange PostListChange::deleted(qint64 postId)
{
    return PostListChange(Kind::deleted, postId, Post{});
}

PostListChange PostListChange::authorBlocked(qint64 userId)
{
    return PostListChange(Kind::authorBlocked, userId, Post{});
}

PostListChange PostListChange::authorRenamed(const User &author)
{
    Post holder;
    holder.author = author;
    return PostListChange(Kind::authorRenamed, author.id, std::move(holder));
}

PostListChange PostListChange::likeChanged(qint64 postId, bool isLiked, qint64 likeCount)
{
    Post state;
    state.id = postId;
    state.isLiked = isLiked;
    state.likeCount = likeCount;
    return PostListChange(Kind::likeChanged, postId, std::move(state));
}

std::optional<qint64> PostListChange::postId() const
{
    return _kind == Kind::edited || _kind == Kind::deleted ? std::optional<qint64>(_id) : std::nullopt;
}

std::optional<User> PostListChange::renamedAuthor() const
{
    return _kind == Kind::authorRenamed ? _post.author : std::nullopt;
}

bool PostListChange::concerns(const Post &post) const
{
    switch (_kind) {
    case Kind::authorBlocked:
        return authorIdOf(post) == _id;
    case Kind::authorRenamed:
        return authorIdOf(post) == _id && post.author && !post.author->hasSameFace(*_post.author);
    case Kind::likeChanged:
        return post.id == _id
               && (post.isLiked.value_or(false) != _post.isLiked.value_or(false) || post.likeCount != _post.likeCount);
    default:
        return post.id == _id;
    }
}

Post PostListChange::changed(const Post &post) const
{
    switch (_kind) {
    case Kind::authorRenamed: {
        Post renamed = post;
        renamed.author = post.author->withFaceOf(*_post.author);
        return renamed;
    }
    case Kind::likeChanged:
        return post.copyWith({.isLiked = _post.isLiked, .likeCount = _post.likeCount});
    default:
        return _post;
    }
}

std::optional<Post> PostListChange::changedWithQuotes(const Post &post) const
{
    std::optional<Post> result;
    if (concerns(post))
        result = changed(post);
    const Post &current = result ? *result : post;
    if (current.quotedPost) {
        if (std::optional<Post> quoted = changedWithQuotes(*current.quotedPost)) {
            Post quoting = current;
            quoting.quotedPost = std::make_shared<const Post>(std::move(*quoted));
            result = std::move(quoting);
        }
    }
    return result;
}

PostListChange::Effect PostListChange::applyTo(QList<Post> &posts) const
{
    Effect effect;
    if (!removes()) {
        for (int i = 0; i < posts.size(); ++i) {
            if (std::optional<Post> next = changedWithQuotes(posts.at(i))) {
                posts[i] = std::move(*next);
                effect.replaced.append(i);
            }
        }
        return effect;
    }
    for (int i = 0; i < posts.size(); ++i) {
        if (concerns(posts.at(i)))
            effect.removed.append(i);
    }
    for (auto index = effect.removed.crbegin(); index != effect.removed.crend(); ++index)
        posts.removeAt(*index);
    return effect;
}
