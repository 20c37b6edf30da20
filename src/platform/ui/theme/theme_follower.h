#pragma once

#include <functional>

class QObject;

// For views that take colours of the current look into their own palettes,
// style sheets and tinted icons: runs `applyColours` at once and again after
// every look that ApplicationTheme installs, for as long as `owner` lives.
// Without it such a view keeps the colours of the look it was built in.
void followTheme(QObject *owner, std::function<void()> applyColours);
