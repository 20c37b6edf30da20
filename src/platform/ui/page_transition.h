#pragma once

#include <QPoint>
#include <QSize>

#include <chrono>
#include <functional>

// How a page enters its navigator and leaves it again. A route without one
// (or with zero durations) is shown and removed at once.
struct PageTransition {
    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds reverseDuration{0};
    // Where the page's top-left corner is drawn inside a navigator of size
    // `area` at animation value `value` (0 out of place, 1 in place); the
    // value rises while opening and falls while closing.
    std::function<QPoint(double value, bool opening, QSize area)> offset{};
};
