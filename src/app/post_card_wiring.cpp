/*
 * Fills one PostCardServices with lambdas through which the post views reach the session, the
 * network services and other pages. The lambdas stored in it capture nothing: the provider
 * container is looked up from the calling widget and the service singletons are fetched at each
 * call, so nothing is bound while the struct is built. Callbacks that open a page copy their user,
 * topic or post into the page factory handed to openPage. Blocking and editing are coroutines that
 * the caller can await, while sharing is started detached and gives the caller no result.
 */
#include "app/post_card_wiring.h"

#include "platform/async/task_helpers.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/navigation/open_page.h"
#include "providers/auth/auth_provider.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "screens/post/create_post_screen.h"
#include "screens/post/post_detail_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/topics/topic_search_results_screen.h"
#include "services/api/posts/post_service.h"
#include "services/api/posts/report_service.h"
#include "services/cache/data_layer.h"
#include "widgets/post/post_share_to_chat_sheet.h"

PostCardServices appPostCardServices()
{
    PostCardServices services;
    // A widget without a container and a session without a user give the same answer, nullopt, so
    // a view cannot tell them apart.
    services.signedInUserId = [](QWidget *from) -> std::optional<qint64> {
        ProviderContainer *container = ProviderContainer::of(from);
        if (!container)
            return std::nullopt;
        const AuthState state = container->read(authProvider);
        if (!state.isSignedIn())
            return std::nullopt;
        // The user is dereferenced only after isSignedIn has passed, so the order of these steps
        // matters.
        return state.user->id;
    };
    services.blockUser = [](QWidget *from, qint64 userId) -> QCoro::Task<BlockActionResult> {
        ProviderContainer *container = ProviderContainer::of(from);
        // Without a container nothing is blocked and the caller gets a default-made result.
        if (!container)
            co_return BlockActionResult{};
        // Held in the coroutine's frame, so the coordinator stays alive until the awaited block
        // has ended.
        const std::shared_ptr<BlockCoordinator> coordinator = container->read(blockCoordinatorProvider);
        auto blocking = coordinator->blockUser(userId);
        co_return co_await std::move(blocking);
    };
    services.reportPost = [](qint64 postId, QString reason) {
        return ReportService::instance().reportPost(postId, std::move(reason));
    };
    services.deletePost = [](qint64 postId) { return PostService::instance().deletePost(postId); };
    services.getPostStats = [](qint64 postId) { return PostService::instance().getPostStats(postId); };
    services.setLiked = [](qint64 postId, bool like) {
        return like ? PostService::instance().likePost(postId) : PostService::instance().unlikePost(postId);
    };
    services.openUserProfile = [](QWidget *from, const User &user) {
        // The factory keeps its own copy of the user, so it does not depend on how long the
        // caller's reference lives.
        openPage(from, QStringLiteral("/user"), [user] { return static_cast<QWidget *>(new UserProfileScreen(user)); });
    };
    services.openTopic = [](QWidget *from, const QString &topic) {
        openPage(from, QStringLiteral("/topic"),
                 [topic] { return static_cast<QWidget *>(new TopicSearchResultsScreen(topic)); });
    };
    services.openPost = [](QWidget *from, const Post &post) {
        openPage(from, QStringLiteral("/post"),
                 [post] { return static_cast<QWidget *>(new PostDetailScreen(post.id, post)); });
    };
    services.openComments = [](QWidget *from, const Post &post) {
        openPage(from, QStringLiteral("/post"), [post] {
            auto *page = new PostDetailScreen(post.id, post);
            // The one difference from openPost, which uses the same route and the same page.
            page->focusCommentFieldOnArrival();
            return static_cast<QWidget *>(page);
        });
    };
    services.editPost = [](QWidget *from, Post post) -> QCoro::Task<> {
        auto editing = CreatePostScreen::editOwnPost(from, std::move(post), DataLayer::instance());
        co_await std::move(editing);
    };
    services.repost = [](QWidget *from, const Post &post) {
        openPage(from, QStringLiteral("/create-post"),
                 [post] { return static_cast<QWidget *>(new CreatePostScreen(std::nullopt, std::nullopt, post)); });
    };
    services.share = [](QWidget *from, const Post &post) {
        startDetached(PostShareToChatSheet::show(from, post), QStringLiteral("share to chat"));
    };
    return services;
}
