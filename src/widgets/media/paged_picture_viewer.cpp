/*
 * Fills the viewer with the pages and keeps the counter centred near the top edge. Until
 * buildPages has run both pointers are null, which showPageNumber and layoutContent allow for.
 */
#include "widgets/media/paged_picture_viewer.h"

#include "widgets/media/viewer_counter_plate.h"

namespace {

constexpr int counterTop = 16;

} // namespace

void PagedPictureViewer::buildPages(int count, PageView::PageBuilder builder, int initialPage)
{
    _count = count;
    _pageController = new PageView(Qt::Horizontal, this);
    _pageController->setPages(count, std::move(builder), initialPage);
    setFocusProxy(_pageController);
    if (count > 1) {
        // Created after the pages, so it is stacked above them.
        _counter = new ViewerCounterPlate(ViewerCounterPlate::Style{}, this);
        _counter->setCount(_pageController->currentPage() + 1, count);
    }
}

void PagedPictureViewer::showPageNumber(int index)
{
    if (!_counter)
        return;
    _counter->setCount(index + 1, _count);
    // setCount resizes the plate to its text, so going from "9 / 10" to "10 / 10" needs a new
    // centring.
    layoutContent();
}

void PagedPictureViewer::layoutContent()
{
    if (_pageController)
        _pageController->setGeometry(rect());
    if (_counter)
        _counter->move((width() - _counter->width()) / 2, counterTop);
}
