#pragma once

#include <QColor>
#include <QFont>

// The look of the bars on top of pages, as the theme describes it and the app
// bar view draws it. Elevations are in logical pixels: the bar draws a shadow
// line of that weight under itself (none at 0); it takes the scrolled-under
// elevation while content scrolls beneath it.
struct AppBarTheme {
    QColor background{};
    QColor foreground{};
    QColor shadow{};
    double elevation = 0;
    double scrolledUnderElevation = 0.5;
    bool centerTitle = false;
    QFont titleFont{};
    QColor titleColor{};
};
