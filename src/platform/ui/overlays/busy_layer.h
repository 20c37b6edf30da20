#pragma once

#include <QString>

class QWidget;

// A translucent dark layer with a white spinner and, when given, a line of
// text under it, laid over a picture while it uploads. It lets pointer
// presses through to what lies under it; `cornerRadius` rounds it (half the
// side for a circle).
QWidget *buildBusyLayer(const QString &text, int cornerRadius, QWidget *parent);
