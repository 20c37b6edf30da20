/*
 * Paints a round button with a close mark, leaving the click handling to QAbstractButton.
 */
#include "widgets/media/viewer_close_button.h"

#include "platform/ui/images/svg_icon.h"

#include <QPainter>

ViewerCloseButton::ViewerCloseButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("关闭"));
}

void ViewerCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.45)));
    painter.drawEllipse(rect());
    const QSize icon(22, 22);
    // The mark sits (36 - 22) / 2 = 7 pixels from each edge and is requested at the screen's pixel
    // ratio.
    painter.drawPixmap(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon),
                       SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), icon, Qt::white, devicePixelRatioF()));
}
