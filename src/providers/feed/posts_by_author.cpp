#include "providers/feed/posts_by_author.h"

qint64 authorIdOf(const Post &post)
{
    if (post.userId == 0 && post.author)
        return post.author->id;
    return post.userId;
}

qsizetype removePostsByAuthor(QList<Post> &posts, qint64 authorId)
{
    return posts.removeIf([authorId](const Post &post) { return authorIdOf(post) == authorId; });
}
