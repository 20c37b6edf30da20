/*
 * Turns the open requests of the discovery screens into route names and pushes them on the
 * navigator found from the calling widget. Four of the five go through push, which starts the
 * navigation detached and returns at once; the trending topics page is built directly through
 * openPage.
 */
#include "screens/search/discovery_navigation.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/open_page.h"
#include "routes/app_routes.h"
#include "screens/topics/trending_topics_screen.h"

#include <QPointer>

namespace {

void push(QWidget *from, const QString &name, const QVariant &arguments = {})
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        return;
    // Everything the coroutine needs comes in as by-value parameters, which live in its frame;
    // captures would die with the lambda when push returns.
    auto pushing = [](QPointer<Navigator> on, QString routeName, QVariant routeArguments) -> QCoro::Task<> {
        if (!on)
            co_return;
        QCoro::Task<QVariant> opened = on->pushNamed(routeName, routeArguments);
        co_await std::move(opened);
    };
    startDetached(pushing(QPointer<Navigator>(navigator), name, arguments), QStringLiteral("discovery page"));
}

} // namespace

namespace DiscoveryNavigation {

void openTopic(QWidget *from, const QString &topicName)
{
    push(from, AppRoutes::topicPosts(topicName));
}

void openUser(QWidget *from, const User &user)
{
    push(from, QStringLiteral("/profile/") + QString::number(user.id), QVariant::fromValue(user));
}

void openPost(QWidget *from, qint64 postId)
{
    push(from, AppRoutes::postDetailId(postId));
}

void openRoute(QWidget *from, const QString &routeName)
{
    push(from, routeName);
}

void openTrendingTopics(QWidget *from)
{
    openPage(from, AppRoutes::trendingTopics, [] { return new TrendingTopicsScreen; });
}

} // namespace DiscoveryNavigation
