#include "platform/ui/navigation/page_route.h"

PageRoute::PageRoute(RouteSettings settings, PageBuilder builder)
    : Route(std::move(settings)), _builder(std::move(builder))
{
}

// The page may be running one of its own slots (a back button that popped the
// route), so it is deleted once control is back in the event loop.
PageRoute::~PageRoute()
{
    if (_page) {
        _page->hide();
        _page->setParent(nullptr);
        _page->deleteLater();
    }
}

QWidget *PageRoute::page()
{
    if (!_page && _builder)
        _page = _builder();
    return _page;
}

void PageRoute::setTransition(PageTransition transition)
{
    _transitions = [transition = std::move(transition)](const PageRoute &, const QWidget *) { return transition; };
}
