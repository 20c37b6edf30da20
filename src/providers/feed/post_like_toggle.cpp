#include "providers/feed/post_like_toggle.h"

#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_failure_message.h"
#include "services/api/posts/post_service.h"

const QString PostLikeToggle::failedText = QStringLiteral("操作失败，请重试");

PostLikeToggle::PostLikeToggle(Request request)
    : _running(std::make_shared<QSet<qint64>>()), _request(std::move(request))
{
}

PostLikeToggle::Request PostLikeToggle::postServiceRequest()
{
    return [](qint64 postId, bool like) {
        PostService &service = PostService::instance();
        return like ? service.likePost(postId) : service.unlikePost(postId);
    };
}

QCoro::Task<std::optional<QString>> PostLikeToggle::toggle(Post post, QPointer<QObject> owner, Apply apply)
{
    // Only copies from here on: the toggle may be gone when the request ends.
    const std::shared_ptr<QSet<qint64>> running = _running;
    const Request request = _request;
    const qint64 postId = post.id;
    if (running->contains(postId))
        co_return std::nullopt;
    running->insert(postId);
    const bool wasLiked = post.isLiked.value_or(false);
    const qint64 delta = wasLiked ? -1 : 1;
    const qint64 newCount = qMax<qint64>(0, post.likeCount + delta);
    apply(postId, !wasLiked, delta, std::nullopt);

    std::optional<RawApiResponse> response;
    try {
        QCoro::Task<RawApiResponse> sending = request(postId, !wasLiked);
        response = co_await std::move(sending);
    } catch (...) {
        response.reset();
    }
    running->remove(postId);
    if (response && response->success) {
        PostInteractionNotifier::instance().notifyLikeChanged(postId, !wasLiked, newCount);
        co_return std::nullopt;
    }
    if (!owner)
        co_return std::nullopt;
    apply(postId, wasLiked, -delta, !wasLiked);
    co_return response ? apiFailureMessage(*response, failedText) : failedText;
}
