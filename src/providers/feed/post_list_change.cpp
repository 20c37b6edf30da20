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

std::optional<qint64> PostListChange::postId() const
{
    return _kind == Kind::authorBlocked || _kind == Kind::authorRenamed ? std::nullopt : std::optional<qint64>(_id);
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
    default:
        return post.id == _id;
    }
}

Post PostListChange::changed(const Post &post) const
{
    if (_kind != Kind::authorRenamed)
        return _post;
    Post renamed = post;
    renamed.author = post.author->withFaceOf(*_post.author);
    return renamed;
}

PostListChange::Effect PostListChange::applyTo(QList<Post> &posts) const
{
    Effect effect;
    QList<int> &touched = removes() ? effect.removed : effect.replaced;
    for (int i = 0; i < posts.size(); ++i) {
        if (concerns(posts.at(i)))
            touched.append(i);
    }
    if (!removes()) {
        for (const int index : effect.replaced)
            posts[index] = changed(posts.at(index));
        return effect;
    }
    for (auto index = effect.removed.crbegin(); index != effect.removed.crend(); ++index)
        posts.removeAt(*index);
    return effect;
}
