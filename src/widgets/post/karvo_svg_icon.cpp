/*
 * Wraps a path string in an SVG document, rasterises it in one colour and paints the pixmap. Each
 * paint asks render() with the colour and pixel ratio of that moment, so a new palette or screen
 * leads to another cache key and nothing has to be invalidated. The cache lives inside render()
 * and is shared by all icons.
 */
#include "widgets/post/karvo_svg_icon.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon.h"

#include <QBuffer>
#include <QCache>
#include <QPainter>
#include <QtMath>

// Outlines are drawn as filled rings (an outer and an inner outline, even-odd).
const QString KarvoSvgIcon::commentPath =
    QStringLiteral("M4 4H20A2 2 0 0 1 22 6V16A2 2 0 0 1 20 18H9.5L5 21.5V18H4A2 2 0 0 1 2 16V6A2 2 0 0 1 4 4Z"
                   "M4 6V16H20V6Z");
// The first outline is the same as heartFilledPath; the second lies inside it and is cut out by
// the even-odd rule.
const QString KarvoSvgIcon::heartOutlinePath = QStringLiteral(
    "M12 21s-8.5-5.2-8.5-11.2C3.5 6.6 5.9 4.5 8.6 4.5c1.5 0 2.7.7 3.4 1.8.7-1.1 1.9-1.8 3.4-1.8 2.7 0 5.1 2.1 5.1 "
    "5.3C20.5 15.8 12 21 12 21z"
    "M12 18.6s-6.6-4.3-6.6-8.8c0-2.1 1.5-3.4 3.2-3.4 1.4 0 2.3.8 3 2.2h.8c.7-1.4 1.6-2.2 3-2.2 1.7 0 3.2 1.3 3.2 "
    "3.4 0 4.5-6.6 8.8-6.6 8.8z");
const QString KarvoSvgIcon::heartFilledPath = QStringLiteral(
    "M12 21s-8.5-5.2-8.5-11.2C3.5 6.6 5.9 4.5 8.6 4.5c1.5 0 2.7.7 3.4 1.8.7-1.1 1.9-1.8 3.4-1.8 2.7 0 5.1 2.1 5.1 "
    "5.3C20.5 15.8 12 21 12 21z");
const QString KarvoSvgIcon::viewsPath =
    QStringLiteral("M3 20H5.5V14H3ZM8 20H10.5V9H8ZM13 20H15.5V12H13ZM18 20H20.5V4H18Z");
const QString KarvoSvgIcon::repostPath = QStringLiteral("M4 11V8A2 2 0 0 1 6 6H16V3.5L20 7L16 10.5V8H6V11Z"
                                                        "M20 13V16A2 2 0 0 1 18 18H8V20.5L4 17L8 13.5V16H18V13Z");
const QString KarvoSvgIcon::sharePath = QStringLiteral("M12 3L17 8H13.5V15H10.5V8H7Z"
                                                       "M4 14H6V19H18V14H20V21H4Z");

KarvoSvgIcon::KarvoSvgIcon(QString path, int size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _path(std::move(path)), _size(size), _color(std::move(color))
{
    setFixedSize(size, size);
    // Clicks on the icon go to the widget beneath, so the button around it receives them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor KarvoSvgIcon::color() const
{
    return _color.value_or(AppColors::textSecondary());
}

QString KarvoSvgIcon::svgText(const QString &path, int size)
{
    // The size fills both "%1" places while the view box stays at 24, so size 18 scales the path
    // by 0.75.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 24 24\">"
                          "<path fill-rule=\"evenodd\" fill=\"currentColor\" d=\"%2\"/></svg>")
        .arg(size)
        .arg(path.toHtmlEscaped());
}

QPixmap KarvoSvgIcon::render(const QString &path, int size, const QColor &color, qreal devicePixelRatio)
{
    // Entries are inserted at the default cost of 1, so at most 256 pixmaps are kept. The cache
    // has no lock, and pixmaps belong to the GUI thread, so call this only from there.
    static QCache<QString, QPixmap> rendered(256);
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(path).arg(size).arg(color.rgba()).arg(devicePixelRatio);
    if (const QPixmap *hit = rendered.object(key))
        return *hit;
    // Rounded up so that a fractional ratio does not cut off an edge: size 18 at ratio 1.25 is
    // 22.5 and is drawn at 23 pixels. The ratio set on the pixmap below brings it back to about 18
    // when painted.
    const int pixels = qCeil(size * devicePixelRatio);
    QByteArray document = svgText(path, size).toUtf8();
    QBuffer buffer(&document);
    QImage image = SvgIcon::draw(&buffer, {pixels, pixels}, color);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The cache owns this copy and may drop it on a later insert, which is why callers get a
    // pixmap by value.
    rendered.insert(key, new QPixmap(pixmap));
    return pixmap;
}

void KarvoSvgIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, render(_path, _size, color(), devicePixelRatioF()));
}
