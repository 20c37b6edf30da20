/*
 * Decodes the bytes once, on construction, and fits the kept image to the current size at each
 * paint, so a resize needs no new decoding.
 */
#include "platform/ui/images/byte_picture_view.h"

#include "platform/images/picture_scaling.h"

#include <QPainter>
#include <QPainterPath>

BytePictureView::BytePictureView(const QByteArray &bytes, bool round, QWidget *parent)
    : QWidget(parent), _image(readUprightCovering(bytes)), _round(round)
{
}

void BytePictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (_round)
        clip.addEllipse(QRectF(rect()));
    else
        clip.addRect(QRectF(rect()));
    painter.setClipPath(clip);
    // Filled before the null check, so it is also the ground behind transparent pictures.
    painter.fillRect(rect(), QColor(0x2A, 0x2A, 0x2A));
    if (_image.isNull())
        return;
    // A 200 by 100 image in a 100 by 100 box stays 200 by 100 and starts at x = -50, losing 50
    // pixels on either side.
    const QSizeF shown = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(
        QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height()), _image);
}
