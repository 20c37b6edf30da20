#pragma once

#include <QColor>

#include <functional>

class QWidget;

// Text colour of a label or any widget drawing text with WindowText, taken
// from the current look and taken again after every change of the look (see
// followTheme), so the text stays readable on the new background. A widget
// bound again and again (a recycled row) keeps one follower, which reads the
// colour given last; a colour that depends on the widget's state (a liked
// count, a destructive row) is given as a function that picks it. A widget
// whose text follows the look takes no fixed colour as well: the next change
// of the look would paint over it.
void setTextColor(QWidget *widget, std::function<QColor()> lookColour);
