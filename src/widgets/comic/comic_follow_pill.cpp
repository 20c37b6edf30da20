/*
 * Draws a pill whose look hangs on one flag: setFollowed stores it, swaps the label and asks for a
 * new size and a repaint, and paintEvent reads the flag and the palette afresh each time.
 */
#include "widgets/comic/comic_follow_pill.h"

#include "config/theme_palette.h"
#include "platform/ui/theme/theme_follower.h"

#include <QPainter>

ComicFollowPill::ComicFollowPill(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont bold = font();
    bold.setPixelSize(14);
    bold.setBold(true);
    setFont(bold);
    setText(QStringLiteral("关注"));
    followTheme(this, [this] { update(); });
}

void ComicFollowPill::setFollowed(bool followed)
{
    _followed = followed;
    setText(followed ? QStringLiteral("正在关注") : QStringLiteral("关注"));
    // The two labels differ in width, so the layout must ask sizeHint again.
    updateGeometry();
    update();
}

QSize ComicFollowPill::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 32, 32};
}

void ComicFollowPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1 pixel outline wholly inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    if (_followed) {
        painter.setPen(QPen(AppColors::borderLight(), 1));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::textPrimary());
    }
    painter.drawRoundedRect(pill, radius, radius);
    painter.setPen(_followed ? AppColors::textPrimary() : AppColors::background());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
