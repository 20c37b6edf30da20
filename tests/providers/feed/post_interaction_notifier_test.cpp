/*
 * Checks that like and view events published through the shared notifier reach listeners after the
 * publishing call has returned, with the likes still in publishing order. Two lambdas collect the
 * events into local lists, empty right after publishing and filled during the wait.
 */
#include "providers/feed/post_interaction_notifier.h"

#include "support/fake_backend/wait_until.h"

#include <QList>
#include <QObject>

#include <gtest/gtest.h>

namespace {

TEST(PostInteractionNotifierTest, EventsReachListenersAfterThePublishingStepInOrder)
{
    PostInteractionNotifier &hub = PostInteractionNotifier::instance();
    QObject listener;
    QList<PostLikeEvent> likes;
    QList<PostViewEvent> views;
    QObject::connect(&hub, &PostInteractionNotifier::onLikeChanged, &listener,
                     [&](const PostLikeEvent &event) { likes.append(event); });
    QObject::connect(&hub, &PostInteractionNotifier::onViewChanged, &listener,
                     [&](const PostViewEvent &event) { views.append(event); });

    hub.notifyLikeChanged(7, true, 12);
    hub.notifyViewChanged(7, 300);
    hub.notifyLikeChanged(7, false, 11);
    EXPECT_TRUE(likes.isEmpty());
    EXPECT_TRUE(views.isEmpty());

    // Fatal on timeout, because the at() calls below need both lists to hold their elements.
    ASSERT_TRUE(testing_support::waitUntil([&] { return likes.size() == 2 && views.size() == 1; }));
    EXPECT_EQ(likes.at(0).postId, 7);
    EXPECT_TRUE(likes.at(0).isLiked);
    EXPECT_EQ(likes.at(0).likeCount, 12);
    EXPECT_FALSE(likes.at(1).isLiked);
    EXPECT_EQ(likes.at(1).likeCount, 11);
    EXPECT_EQ(views.at(0).viewCount, 300);
}

} // namespace
