#pragma once

#include <QPoint>
#include <QSize>

#include <chrono>
#include <functional>

class PageRoute;
class QWidget;

// How a page enters its navigator and leaves it again. A route without one
// (or with zero durations) is shown and removed at once.
struct PageTransition {
    static constexpr std::chrono::milliseconds pageDuration{300};

    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds reverseDuration{0};
    // Where the page's top-left corner is drawn inside a navigator of size
    // `area` at animation value `value` (0 out of place, 1 in place); the
    // value rises while opening and falls while closing.
    std::function<QPoint(double value, bool opening, QSize area)> offset{};
    // How opaque the page is drawn at animation value `value`; none: fully opaque.
    std::function<double(double value, bool opening)> opacity{};

    // The usual page change: the page slides in from the right edge over the
    // one beneath and back out to the right when it is popped.
    static PageTransition slideFromRight();
    // How far right of its place the sliding page is, as a fraction of the
    // navigator's width, at animation value `value`.
    static double slideFraction(double value, bool opening);
    // The page fades in where it stands and fades out again when popped, the
    // pages beneath showing through until it is fully there.
    static PageTransition fade();
};

// Chooses a route's transition each time its page enters or leaves, from the
// route and a widget inside the navigator (whose surroundings may matter).
using PageTransitionsBuilder = std::function<PageTransition(const PageRoute &route, const QWidget *context)>;
