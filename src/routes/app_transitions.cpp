/*
 * Sets a transition on each route before handing it out: an empty one for pages without animation,
 * or a vertical offset that composeSlideFraction works out for the composer. pushBottom finds the
 * navigator, pushes the composer route and waits for its result.
 */
#include "routes/app_transitions.h"

#include "platform/ui/navigation/navigator.h"
#include "screens/post/create_post_screen.h"

#include <QEasingCurve>

std::unique_ptr<PageRoute> AppTransitions::none(PageRoute::PageBuilder page, RouteSettings settings)
{
    auto route = std::make_unique<PageRoute>(std::move(settings), std::move(page));
    // Its own (empty) transition, so the navigator's builder cannot give it one.
    route->setTransition(PageTransition{});
    return route;
}

std::unique_ptr<PageRoute> AppTransitions::landscapePage(PageRoute::PageBuilder page, RouteSettings settings)
{
    return none(std::move(page), std::move(settings));
}

std::unique_ptr<PageRoute> AppTransitions::bottomSheet()
{
    auto route = std::make_unique<PageRoute>(RouteSettings{}, [] { return new CreatePostScreen(); });
    route->setTransition({composeDuration, composeDuration, [](double value, bool opening, QSize area) {
                              return QPoint(0, qRound(composeSlideFraction(value, opening) * area.height()));
                          }});
    return route;
}

QCoro::Task<QVariant> AppTransitions::pushBottom(const QWidget *context)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return QVariant();
    // A named local: temporaries inside a co_await expression are not safe with this compiler.
    QCoro::Task<QVariant> closed = navigator->push(bottomSheet());
    co_return co_await std::move(closed);
}

double AppTransitions::composeSlideFraction(double value, bool opening)
{
    const QEasingCurve curve(opening ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    return 1.0 - curve.valueForProgress(value);
}
