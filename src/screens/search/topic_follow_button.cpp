/*
 * Sends a follow or unfollow request on a click and changes its look after a successful answer. A
 * click starts toggle() as a detached task, which works from a copy of the topic, waits for the
 * service, then updates the stored topic, redraws and notifies the other views. setTopic() may
 * replace the topic while a request is running, so the answer is matched by id first.
 */
#include "screens/search/topic_follow_button.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/explore/topic_interaction_notifier.h"
#include "services/api/posts/topic_service.h"

#include <QPointer>

TopicFollowButton::TopicFollowButton(QWidget *parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
    setMinimumWidth(64);
    connect(this, &QPushButton::clicked, this, [this] { startDetached(toggle(), QStringLiteral("topic follow")); });
    followTheme(this, [this] { applyLook(); });
}

void TopicFollowButton::setTopic(const Topic &topic)
{
    _topic = topic;
    applyLook();
}

QCoro::Task<> TopicFollowButton::toggle()
{
    // The button can be destroyed while the request is out; this pointer is tested before any
    // member is read again.
    QPointer<TopicFollowButton> self(this);
    // Fixes both the id and the direction of this request: tapped while isFollowing is false, it
    // calls followTopic and later applies true, whatever `_topic` holds by then.
    const Topic asTapped = _topic;
    RawApiResponse response;
    try {
        TopicService &service = TopicService::instance();
        QCoro::Task<RawApiResponse> request =
            asTapped.isFollowing ? service.unfollowTopic(asTapped.id) : service.followTopic(asTapped.id);
        response = co_await std::move(request);
    } catch (...) {
        co_return;
    }
    // A recycled button showing another topic meanwhile keeps that one.
    if (!self || !response.success || _topic.id != asTapped.id)
        co_return;
    // A successful answer without a JSON object still counts, and is passed on as an empty object.
    const QJsonObject answer = response.data && response.data->isObject() ? response.data->toObject() : QJsonObject();
    _topic = _topic.followedBySelf(!asTapped.isFollowing, answer);
    applyLook();
    // Comes after `_topic` is replaced, so that listeners such as TopicRow receive the new state.
    TopicInteractionNotifier::instance().notifyFollowChanged(_topic);
}

void TopicFollowButton::applyLook()
{
    const bool following = _topic.isFollowing;
    setText(following ? QStringLiteral("已关注") : QStringLiteral("关注"));
    setStyleSheet(following ? QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " border-radius: 15px; padding: 0 14px; font-size: 13px; }")
                                  .arg(AppColors::textSecondary().name(), AppColors::borderLight().name())
                            : QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                             " border-radius: 15px; padding: 0 14px; font-size: 13px;"
                                             " font-weight: 600; }")
                                  .arg(AppColors::accent().name()));
}
