/*
 * Decides whether a pill button floats over the list, from two inputs: the scroll offset against
 * the viewport height, and the flag that the rows end early. Scroll bar changes, list resizes and
 * the setter all lead to refresh(), which acts only when the answer flips.
 */
#include "widgets/chat/back_to_latest_button.h"

#include "config/theme_palette.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/theme/theme_follower.h"

#include <QEvent>
#include <QScrollBar>

namespace {

constexpr int bottomGap = 12;

} // namespace

BackToLatestButton::BackToLatestButton(LazyListView *list) : QPushButton(QStringLiteral("回到最新"), list), _list(list)
{
    setObjectName(QStringLiteral("backToLatest"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);
    hide();
    _list->installEventFilter(this);
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &BackToLatestButton::refresh);
    connect(_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &BackToLatestButton::refresh);
    followTheme(this, [this] { applyColours(); });
}

void BackToLatestButton::setListEndsEarly(bool endsEarly)
{
    _endsEarly = endsEarly;
    refresh();
}

void BackToLatestButton::refresh()
{
    // With a viewport 600 high, an offset of 600 keeps the pill hidden and 601 shows it; the
    // early-end flag shows it at any offset.
    const bool away = _endsEarly || _list->scrollOffset() > _list->viewport()->height();
    if (away == isVisible())
        return;
    setVisible(away);
    if (away) {
        place();
        raise();
    }
}

bool BackToLatestButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _list && event->type() == QEvent::Resize) {
        // A pill already showing is moved here, because refresh() returns early when the
        // visibility stays the same.
        place();
        refresh();
    }
    return QPushButton::eventFilter(watched, event);
}

void BackToLatestButton::place()
{
    adjustSize();
    const QSize size = sizeHint();
    resize(size);
    // A 90 by 30 pill in a 400 by 600 list lands at x 155, y 558.
    move((_list->width() - size.width()) / 2, _list->height() - size.height() - bottomGap);
}

void BackToLatestButton::applyColours()
{
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 15px;"
                                 " padding: 6px 14px; }")
                      .arg(AppColors::accent().name()));
}
