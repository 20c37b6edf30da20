/*
 * Compares the page's standing after each stackChanged with the last one known and calls back when
 * it differs.
 */
#include "platform/ui/navigation/top_page_watch.h"

#include "platform/ui/navigation/navigator.h"

TopPageWatch::TopPageWatch(QWidget *page, std::function<void(bool onTop)> changed)
    : QObject(page), _page(page), _changed(std::move(changed))
{
    if (Navigator *navigator = Navigator::of(page))
        connect(navigator, &Navigator::stackChanged, this, &TopPageWatch::check);
    // Recorded without a callback, so the starting state is not reported.
    _onTop = isOnTop();
}

bool TopPageWatch::isOnTop() const
{
    const Navigator *navigator = _page ? Navigator::of(_page) : nullptr;
    if (!navigator)
        return bool(_page);
    const QWidget *top = navigator->currentPage();
    return top && (top == _page || top->isAncestorOf(_page));
}

void TopPageWatch::check()
{
    const bool onTop = isOnTop();
    if (onTop == _onTop)
        return;
    // Stored before the call, so a stack change made inside the callback compares with the new
    // state.
    _onTop = onTop;
    _changed(onTop);
}
