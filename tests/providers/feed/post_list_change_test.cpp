/*
 * Applies edits, deletions and author blocks to a small list of posts and checks both the list
 * left behind and the indexes reported. Each case runs on its own copy of one shared list, so no
 * change sees the result of another.
 */
#include "providers/feed/post_list_change.h"

#include <gtest/gtest.h>

namespace {

Post postBy(qint64 id, qint64 authorId)
{
    Post post;
    post.id = id;
    post.userId = authorId;
    post.content = QStringLiteral("帖子%1").arg(id);
    return post;
}

// An answer that left the user id out still names its author.
Post postByEmbeddedAuthor(qint64 id, qint64 authorId)
{
    Post post = postBy(id, 0);
    User author;
    author.id = authorId;
    post.author = author;
    return post;
}

QList<qint64> postIdsIn(const QList<Post> &posts)
{
    QList<qint64> ids;
    for (const Post &post : posts)
        ids.append(post.id);
    return ids;
}

// What each change does to one list, and what it reports having done: the
// indexes a list view is told about.
TEST(PostListChangeTest, EachChangeTouchesOnlyThePostsItConcerns)
{
    Post edited = postBy(2, 5);
    edited.content = QStringLiteral("改过的正文");
    // Post 2 stands at indexes 1 and 3, so a change that stops at the first match fails. Author 9
    // is named by user id at index 0 and only by the embedded author at index 2.
    const QList<Post> list{postBy(1, 9), postBy(2, 5), postByEmbeddedAuthor(3, 9), postBy(2, 5), postBy(4, 6)};
    struct Case {
        const char *name;
        PostListChange change;
        QList<qint64> idsAfter;
        QList<int> replaced;
        QList<int> removed;
    };
    // Removed indexes count in the list as it was before the change: deleting post 2 reports 1 and
    // 3, not 1 and 2 as removing them one after the other would give.
    const QList<Case> cases{
        {"edit", PostListChange::edited(edited), {1, 2, 3, 2, 4}, {1, 3}, {}},
        {"deletion", PostListChange::deleted(2), {1, 3, 4}, {}, {1, 3}},
        {"block", PostListChange::authorBlocked(9), {2, 2, 4}, {}, {0, 2}},
        {"another post", PostListChange::deleted(8), {1, 2, 3, 2, 4}, {}, {}},
        {"another author", PostListChange::authorBlocked(8), {1, 2, 3, 2, 4}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Post> posts = list;
        const PostListChange::Effect effect = c.change.applyTo(posts);
        EXPECT_EQ(postIdsIn(posts), c.idsAfter);
        EXPECT_EQ(effect.replaced, c.replaced);
        EXPECT_EQ(effect.removed, c.removed);
    }

    // The ids stay the same through an edit, so the new content needs its own check.
    QList<Post> posts = list;
    PostListChange::edited(edited).applyTo(posts);
    EXPECT_EQ(posts.at(1).content, edited.content);
    EXPECT_EQ(posts.at(3).content, edited.content);
    EXPECT_EQ(posts.at(0).content, list.at(0).content);
}

} // namespace
