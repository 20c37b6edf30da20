#include "widgets/chat/cut_short_highlight.h"

#include "platform/ui/lists/lazy_list_view.h"

#include <QTimer>

#include <utility>

CutShortHighlight::CutShortHighlight(LazyListView *list, Hooks hooks, QObject *parent)
    : QObject(parent), _list(list), _hooks(std::move(hooks))
{
    connect(_list, &LazyListView::glideEnded, this, [this] {
        if (std::exchange(_checkAfterGlide, false))
            check();
    });
}

void CutShortHighlight::flashLeft()
{
    // The row reports from inside the list's binding: the list settles first.
    QTimer::singleShot(0, this, &CutShortHighlight::check);
}

void CutShortHighlight::check()
{
    const std::optional<qint64> id = _hooks.highlighted();
    if (!id)
        return;
    // On the way to the message (a jump to a quote) its row is bound, set
    // aside and bound again: only where the list comes to rest counts.
    if (_list->isGliding()) {
        _checkAfterGlide = true;
        return;
    }
    if (!_hooks.isShown(*id))
        _hooks.clear();
}
