#pragma once

#include <QSize>
#include <QString>
#include <Qt>

class QPushButton;
class QWidget;

// The "⋯" that opens a post's actions, named "更多" for the pointer: an
// 18-pixel three-dot icon centred across a box of `size` that takes taps over
// its whole area, at the top of the box or centred in it.
QPushButton *postMoreButton(QWidget *parent, QSize size, Qt::Alignment iconAlignment, const QString &objectName);

// The small one at the end of a card's or a quote-thread segment's heading:
// 24 x 22, the icon at the top ("postMoreButton").
QPushButton *compactMoreButton(QWidget *parent);
