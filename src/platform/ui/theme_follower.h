#pragma once

#include <functional>

class QWidget;

// For views that take colours of the current look into their own palettes and
// style sheets: runs `applyColours` at once and again after every look that
// ApplicationTheme installs, for as long as `widget` lives. Without it such a
// view keeps the colours of the look it was built in.
void followTheme(QWidget *widget, std::function<void()> applyColours);
