/*
 * Opens the composer over a page and waits for the route's result. A result holding a post is
 * passed on, first to the cache under the post's own key, then to the listeners, then to the
 * caller.
 */
#include "screens/post/post_editing.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/feed/post_interaction_notifier.h"
#include "screens/post/create_post_screen.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

QCoro::Task<std::optional<Post>> PostEditing::edit(QWidget *from, Post post, DataLayer &cache)
{
    // `from` is read only before the wait, but `cache` is used after it and must outlive the
    // composer.
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        co_return std::nullopt;
    QCoro::Task<QVariant> editing =
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/create-post")}, [post] {
            return static_cast<QWidget *>(CreatePostScreen::forEditing(post));
        }));
    const QVariant returned = co_await std::move(editing);
    // Closing without a saved post ends here, leaving cache and lists untouched.
    if (!returned.canConvert<Post>())
        co_return std::nullopt;
    const Post edited = returned.value<Post>();
    // A refresh of the page must not bring back the old text.
    startDetached(cache.write(CacheKeys::postDetail(edited.id), edited.toJson()), QStringLiteral("post detail cache"));
    PostInteractionNotifier::instance().notifyPostEdited(edited);
    co_return edited;
}
