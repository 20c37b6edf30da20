#pragma once

#include "platform/ui/lists/page_view.h"
#include "widgets/media/full_screen_viewer.h"

class ViewerCounterPlate;

// A full-screen viewer whose pictures are pages side by side, with a
// "current / total" counter centred above them when there is more than one.
// Subclasses build the pages, follow `PageView::pageChanged` and report the
// shown page through showPageNumber.
class PagedPictureViewer : public FullScreenViewer {
    Q_OBJECT
public:
    using FullScreenViewer::FullScreenViewer;

    PageView *pages() const { return _pageController; }
    // Null with fewer than two pictures.
    ViewerCounterPlate *counter() const { return _counter; }

protected:
    // The initial page must be one of the count; the keyboard goes to the pages.
    void buildPages(int count, PageView::PageBuilder builder, int initialPage);
    void showPageNumber(int index);
    void layoutContent() override;

    PageView *_pageController = nullptr;
    ViewerCounterPlate *_counter = nullptr;

private:
    int _count = 0;
};
