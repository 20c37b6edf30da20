/*
 * Shows a post's pictures as zoomable pages and moves between them by swipe callbacks or Up and
 * Down. show opens the viewer through MediaViewer; the constructor then resolves the references
 * and has a page built for each usable one. Pages report their zoom state back, and the record of
 * it decides whether swipes and the vertical keys may change the picture. _goToNext and
 * _goToPrevious just ask the page view to move; _currentIndex follows when pageChanged arrives.
 */
#include "screens/post/image_viewer_screen.h"

#include "config/app_config.h"
#include "screens/post/zoomable_image.h"
#include "widgets/media/media_viewer.h"

#include <QKeyEvent>

namespace PostViewer {

// The start index is clamped to the given list: with 3 references, 7 becomes 2 and -1 becomes 0.
// An empty list is handled apart, as qBound would otherwise get an upper bound of -1.
ImageViewerScreen::ImageViewerScreen(QStringList urls, int initialIndex, QWidget *parent)
    : PagedPictureViewer(parent), _givenCount(int(urls.size())),
      _currentIndex(urls.isEmpty() ? 0 : qBound(0, initialIndex, int(urls.size()) - 1))
{
    for (const QString &reference : std::as_const(urls))
        if (QString url = _resolveUrl(reference); !url.isEmpty())
            _urls.append(url);
    // No pages are built on this path, so pageAt and keyPressEvent test _pageController before
    // using it.
    if (_urls.isEmpty()) {
        closeSoon();
        return;
    }
    buildPages(
        int(_urls.size()), [this](int index) { return buildPage(index); }, qMin(_currentIndex, int(_urls.size()) - 1));
    // Read back before the signal is connected, so the index starts at the page the controller
    // really shows.
    _currentIndex = _pageController->currentPage();
    connect(_pageController, &PageView::pageChanged, this, &ImageViewerScreen::_onPageChanged);
}

void ImageViewerScreen::show(QWidget *context, const QStringList &urls, int initialIndex)
{
    if (urls.isEmpty())
        return;
    MediaViewer::pushViewer(context, [urls, initialIndex] { return new ImageViewerScreen(urls, initialIndex); });
}

QString ImageViewerScreen::_baseUrl()
{
    return AppConfig::apiBaseUrl();
}

QString ImageViewerScreen::_resolveUrl(const QString &reference)
{
    return MediaViewer::resolveUrl(reference);
}

ZoomableImage *ImageViewerScreen::pageAt(int index) const
{
    return _pageController ? qobject_cast<ZoomableImage *>(_pageController->pageWidget(index)) : nullptr;
}

ZoomableImage *ImageViewerScreen::buildPage(int index)
{
    ZoomableImage::Callbacks callbacks;
    // The first page gets no onPrevious and the last no onNext, so a swipe there has no page
    // change to ask for.
    if (index > 0)
        callbacks.onPrevious = [this] { _goToPrevious(); };
    if (index < _urls.size() - 1)
        callbacks.onNext = [this] { _goToNext(); };
    callbacks.onZoomChanged = [this, index](bool zoomed) { _onZoomStateChanged(index, zoomed); };
    return new ZoomableImage(_urls.at(index), QStringLiteral("photo_%1").arg(index), index == _currentIndex,
                             !isRecordedZoomed(index), std::move(callbacks));
}

void ImageViewerScreen::_goToNext()
{
    if (_currentIndex < _givenCount - 1)
        _pageController->animateToPage(_currentIndex + 1);
}

void ImageViewerScreen::_goToPrevious()
{
    if (_currentIndex > 0)
        _pageController->animateToPage(_currentIndex - 1);
}

void ImageViewerScreen::_onZoomStateChanged(int index, bool zoomed)
{
    _zoomRecord.insert(index, zoomed);
    if (ZoomableImage *page = pageAt(index))
        page->setSwipeEnabled(!zoomed);
}

void ImageViewerScreen::_onPageChanged(int index)
{
    _currentIndex = index;
    for (int i = 0; i < _urls.size(); ++i)
        if (ZoomableImage *page = pageAt(i))
            page->setCurrent(i == index);
    showPageNumber(index);
}

// Up and Down stand for the vertical swipe: only a picture at normal size moves on.
void ImageViewerScreen::keyPressEvent(QKeyEvent *event)
{
    const bool up = event->key() == Qt::Key_Up;
    if ((up || event->key() == Qt::Key_Down) && _pageController) {
        if (!isRecordedZoomed(_currentIndex))
            up ? _goToPrevious() : _goToNext();
        // Up and Down end here even on a zoomed picture; the base class does not see them once
        // there are pages.
        return;
    }
    PagedPictureViewer::keyPressEvent(event);
}

} // namespace PostViewer
