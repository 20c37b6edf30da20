#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QIODevice;
class QImage;

// SVG icons drawn in one colour. Assets are named as the screens name them
// ("assets/icons/选中首页.svg") and read from the application's resources;
// a plain file path or ":/" resource path works too.
class SvgIcon {
public:
    static QString resourcePath(const QString &asset);
    // The icon at `size` logical pixels with every painted pixel in `tint`
    // (an invalid tint keeps the icon's own colours). Null for a missing or
    // broken file. Rendered pixmaps are cached.
    static QPixmap pixmap(const QString &asset, QSize size, const QColor &tint, qreal devicePixelRatio = 1.0);
    // The SVG document read from `svg` drawn into `pixels` device pixels, in `tint` as above;
    // null when it cannot be read.
    static QImage draw(QIODevice *svg, QSize pixels, const QColor &tint);
};
