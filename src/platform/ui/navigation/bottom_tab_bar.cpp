/*
 * Builds a row of equally wide tabs, each a plain widget holding a centred icon and a floating
 * badge. The bar filters the tabs' events: a resize places the badge again and a left button
 * release reports the tab. Reporting does not select; the owner answers by calling
 * setCurrentIndex, which repaints the icons. Selection and colour changes all go through refresh,
 * which derives every icon from the current index.
 */
#include "platform/ui/navigation/bottom_tab_bar.h"

#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/badge.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor badgeColor = QColor::fromRgba(0xFFF91880);
constexpr int tabBarHeight = 56;
} // namespace

// The tab colours are read from the palette once, here, and later change through setColors, while
// the background and top line are read at each paint.
BottomTabBar::BottomTabBar(const QList<TabBarItem> &items, QWidget *parent)
    : QWidget(parent), _selected(palette().color(QPalette::Highlight)),
      _unselected(palette().color(QPalette::PlaceholderText))
{
    setFixedHeight(tabBarHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const TabBarItem &item : items) {
        auto *area = new QWidget(this);
        area->setCursor(Qt::PointingHandCursor);
        area->installEventFilter(this);
        auto *icon = new SvgIconView(item.unselectedAsset, {iconSize, iconSize}, QColor(), area);
        area->setToolTip(item.name);
        // Without this the icon would be the mouse target, and the filter matches only the tab
        // widget itself.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Left out of the grid on purpose: the badge overlaps the icon and is moved by placeBadge.
        auto *badge = new Badge(badgeColor, area);
        auto *stack = new QGridLayout(area);
        stack->addWidget(icon, 0, 0, Qt::AlignCenter);
        row->addWidget(area, 1);
        _items.append({item, area, icon, badge});
    }
    // The icons were made with the unselected picture and no valid tint, so this gives them their
    // first real look.
    refresh();
}

void BottomTabBar::setCurrentIndex(int index)
{
    // An index outside the tabs, -1 included, leaves the current selection as it is.
    if (index < 0 || index >= count())
        return;
    _current = index;
    refresh();
}

void BottomTabBar::setColors(const QColor &selected, const QColor &unselected)
{
    _selected = selected;
    _unselected = unselected;
    refresh();
}

void BottomTabBar::setBadgeText(int index, const QString &text)
{
    if (index < 0 || index >= count())
        return;
    _items[index].badge->setText(text);
    // Must follow setText, which may change the badge's width, and the position is centred on that
    // width.
    placeBadge(index);
}

// Over the upper right corner of the icon centred in its tab. Worked out from
// the tab's own size, which is known before its layout has placed the icon.
void BottomTabBar::placeBadge(int index)
{
    const Tab &item = _items[index];
    // In a tab 100 wide and 56 high, an icon of 24, say, has its corner at 61, 16; a badge 18 wide
    // then goes to 52, 12.
    const QPoint corner((item.area->width() + iconSize) / 2 - 1, (item.area->height() - iconSize) / 2);
    item.badge->move(corner.x() - item.badge->width() / 2, qMax(0, corner.y() - 4));
    // Keeps the badge above the icon, its sibling in the tab.
    item.badge->raise();
}

QWidget *BottomTabBar::tab(int index) const
{
    // An index out of range reads a default-constructed entry instead of failing, here and in the
    // two getters below.
    return _items.value(index).area;
}

SvgIconView *BottomTabBar::icon(int index) const
{
    return _items.value(index).icon;
}

Badge *BottomTabBar::badge(int index) const
{
    return _items.value(index).badge;
}

bool BottomTabBar::eventFilter(QObject *watched, QEvent *event)
{
    // Not consumed: the event goes on to the tab after its badge is placed.
    if (event->type() == QEvent::Resize)
        for (int i = 0; i < count(); ++i)
            if (_items[i].area == watched)
                placeBadge(i);
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        for (int i = 0; i < count(); ++i)
            if (_items[i].area == watched) {
                Q_EMIT tabSelected(i);
                // Ends the handling here, so the tab widget itself does not see the release.
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

void BottomTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
}

void BottomTabBar::refresh()
{
    for (int i = 0; i < count(); ++i) {
        const bool current = i == _current;
        // Picture and tint are both set on every tab, so the tab that was selected before is reset
        // without having to be remembered.
        _items[i].icon->setAsset(current ? _items[i].item.selectedAsset : _items[i].item.unselectedAsset);
        _items[i].icon->setTint(current ? _selected : _unselected);
    }
}
