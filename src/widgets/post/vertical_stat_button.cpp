/*
 * Stacks an icon over a shortened count and reports left clicks on either. The label alone holds
 * the count, as text, written by the same formatter at construction and on later updates. A press
 * only claims the left button; the callback runs on release, if the pointer is still inside.
 */
#include "widgets/post/vertical_stat_button.h"

#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/plain_label.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QString tenths(qint64 count, qint64 unit)
{
    // 1250 with a unit of 1000 gives (12500 + 500) / 1000 = 13, written "1.3".
    const qint64 rounded = (count * 10 + unit / 2) / unit; // to the nearest tenth, a half going up
    return QString::number(rounded / 10) + u'.' + QString::number(rounded % 10);
}

} // namespace

VerticalStatButton::VerticalStatButton(const QString &iconAsset, QWidget *iconView, const QColor &color, qint64 count,
                                       std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)), _count(new PlainLabel(_formatCount(count)))
{
    setCursor(Qt::PointingHandCursor);
    QWidget *icon = iconView ? iconView : new SvgIconView(iconAsset, QSize(28, 28), color);
    // Lets clicks on the icon, a passed-in one included, reach the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFontStyle(_count, 11, QFont::DemiBold);
    setTextColor(_count, Qt::white);
    _count->setAlignment(Qt::AlignCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(_count, 0, Qt::AlignHCenter);
}

void VerticalStatButton::setCount(qint64 count)
{
    _count->setText(_formatCount(count));
}

QString VerticalStatButton::countText() const
{
    return _count->text();
}

QString VerticalStatButton::_formatCount(qint64 count)
{
    if (count >= 10000)
        return tenths(count, 10000) + QStringLiteral("万");
    if (count < 1000)
        return QString::number(count);
    // Rounding can reach the next step: 9999 gives "10.0k", while 10000 gives "1.0万".
    return tenths(count, 1000) + u'k';
}

void VerticalStatButton::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void VerticalStatButton::mouseReleaseEvent(QMouseEvent *event)
{
    // An empty callback is allowed; the click then does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
