#include "providers/comments/post_comment_counts.h"

#include "services/cache/data_layer.h"
#include "support/fake_backend/wait_until.h"

#include <gtest/gtest.h>

namespace {

// The numbers belong to the session that saw and moved them: once it ends,
// the next account reads each post's own figure until the server tells it
// another.
TEST(PostCommentCountsTest, AnEndedSessionsNumbersAreForgotten)
{
    PostCommentCounts &counts = PostCommentCounts::instance();
    Post post;
    post.id = 7;
    post.commentCount = 3;
    counts.record(7, 45);
    counts.adjust(7, 1); // the ended session's own comment
    ASSERT_EQ(counts.countFor(post), 46);

    DataLayer::instance().clearAll(); // what a sign-out and a change of account run
    ASSERT_TRUE(testing_support::waitUntil([&] { return counts.countFor(post) == 3; }));
    counts.adjust(7, 1);
    EXPECT_EQ(counts.countFor(post), 3) << "a number no view holds is not moved";
    counts.record(7, 10);
    EXPECT_EQ(counts.countFor(post), 10);
}

} // namespace
