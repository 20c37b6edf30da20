#pragma once

#include "platform/ui/navigation/page_route.h"

#include <QVariant>

#include <chrono>
#include <memory>

#include <qcorotask.h>

// The page routes the shell builds by hand: pages that appear and leave
// without animation, and the composer rising from the bottom edge.
class AppTransitions {
public:
    static constexpr std::chrono::milliseconds composeDuration{320};

    AppTransitions() = delete;

    static std::unique_ptr<PageRoute> none(PageRoute::PageBuilder page, RouteSettings settings);
    // For guarded pages opened from the wide navigation column.
    static std::unique_ptr<PageRoute> landscapePage(PageRoute::PageBuilder page, RouteSettings settings);
    // A new post outside any community; the route has no name.
    static std::unique_ptr<PageRoute> bottomSheet();
    // Pushes the composer on the navigator that holds `context`; ends with
    // the composer's result (null when there is no navigator).
    static QCoro::Task<QVariant> pushBottom(const QWidget *context);

    // The slide of the composer: how far below its place the page is, as a
    // fraction of the navigator's height, at animation value `value`.
    static double composeSlideFraction(double value, bool opening);
};
