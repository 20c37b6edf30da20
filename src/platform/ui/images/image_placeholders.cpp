/*
 * Builds the small widgets shown in place of a picture, each starting from the same box, with its
 * content in a centred column where it has any. The boxes are returned without a parent, so the
 * caller must give them one or delete them; what is placed inside belongs to the box and goes with
 * it.
 */
#include "platform/ui/images/image_placeholders.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/plain_label.h"

#include <QVBoxLayout>

namespace {

QWidget *box(const QColor &background)
{
    auto *widget = new QWidget;
    // Clicks pass through to the view beneath, which would otherwise be blocked by its own
    // placeholder.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A default QColor is invalid and leaves the box unpainted.
    if (background.isValid()) {
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, background);
        widget->setPalette(palette);
    }
    return widget;
}

QVBoxLayout *centredColumn(QWidget *widget)
{
    // Constructing the layout with the widget installs it there, so a box can take only one
    // column.
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignCenter);
    return column;
}

} // namespace

namespace ImagePlaceholders {

QWidget *spinner(const QColor &color, int strokeWidth, const QColor &background, int diameter)
{
    QWidget *widget = box(background);
    auto *ring = new ProgressRing(widget, diameter, strokeWidth);
    ring->setColor(color);
    centredColumn(widget)->addWidget(ring, 0, Qt::AlignCenter);
    return widget;
}

QWidget *broken(int iconSize, const QColor &color, const QColor &background, const QString &text, int textPixelSize)
{
    QWidget *widget = box(background);
    QVBoxLayout *column = centredColumn(widget);
    const QSize side(iconSize, iconSize);
    column->addWidget(new SvgIconView(QStringLiteral("assets/icons/broken_image.svg"), side, color), 0,
                      Qt::AlignCenter);
    // Without text no label is made, so the icon alone is centred, with no spacing below it.
    if (!text.isEmpty()) {
        auto *label = new PlainLabel(text);
        setFontStyle(label, textPixelSize);
        setTextColor(label, color);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignCenter);
    }
    return widget;
}

QWidget *filled(const QColor &background)
{
    return box(background);
}

} // namespace ImagePlaceholders
