#pragma once

#include <QColor>
#include <QString>

class QWidget;

// The views an image view shows instead of its picture: a spinner while it
// loads, the broken-picture mark (with an optional line of text) when it
// failed, or a plain filled box. Each fills whatever box it is given and, with
// no background colour, lets what lies beneath show through.
namespace ImagePlaceholders {

QWidget *spinner(const QColor &color, int strokeWidth = 2, const QColor &background = {}, int diameter = 28);
QWidget *broken(int iconSize, const QColor &color, const QColor &background = {}, const QString &text = {},
                int textPixelSize = 14);
QWidget *filled(const QColor &background);

} // namespace ImagePlaceholders
