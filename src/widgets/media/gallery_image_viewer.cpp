/*
 * Shows a plain list of pictures as zoomable pages. The constructor resolves the addresses,
 * settles the start index and hands buildPage to the paging base class. Page changes then update
 * _currentIndex, which onTapped uses to find the picture under a click.
 */
#include "widgets/media/gallery_image_viewer.h"

#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "widgets/media/image_download_progress.h"
#include "widgets/media/media_viewer.h"

namespace MediaViewer {

namespace {

const QColor failureWhite(255, 255, 255, qRound(255 * 0.54));

} // namespace

ImageViewerScreen::ImageViewerScreen(QStringList urls, int initialIndex, QWidget *parent)
    : PagedPictureViewer(parent), _urls(resolveAll(urls)),
      _currentIndex(urls.isEmpty() ? 0 : qBound(0, initialIndex, int(urls.size()) - 1))
{
    // Checked on the resolved list, before its size minus one serves as an upper bound.
    if (_urls.isEmpty()) {
        closeSoon();
        return;
    }
    // The initialiser bounded the index by the list as passed; this bounds it again in case
    // resolving leaves fewer. With 5 passed, 3 resolved and index 4, it becomes 2.
    _currentIndex = qMin(_currentIndex, int(_urls.size()) - 1);
    buildPages(
        int(_urls.size()), [this](int index) { return buildPage(index); }, _currentIndex);
    connect(_pageController, &PageView::pageChanged, this, &ImageViewerScreen::_onPageChanged);
    connect(_pageController, &PageView::tapped, this, &ImageViewerScreen::onTapped);
}

void ImageViewerScreen::show(QWidget *context, const QStringList &urls, int initialIndex)
{
    if (urls.isEmpty())
        return;
    pushViewer(context, [urls, initialIndex] { return new ImageViewerScreen(urls, initialIndex); });
}

ZoomableImageView *ImageViewerScreen::pictureAt(int index) const
{
    return _pageController ? qobject_cast<ZoomableImageView *>(_pageController->pageWidget(index)) : nullptr;
}

QWidget *ImageViewerScreen::buildPage(int index) const
{
    auto *picture = new ZoomableImageView;
    picture->setObjectName(QStringLiteral("photo_%1").arg(index));
    picture->setLimits({0.5, 4.0, true});
    picture->setWheelZooms(true);
    picture->setDoubleClickZooms(true);
    picture->setPlaceholder(new ImageDownloadProgress(picture));
    picture->setErrorView(ImagePlaceholders::broken(48, failureWhite, {}, QStringLiteral("图片加载失败"), 14));
    // Set last, once the placeholder and error view are in place.
    picture->setUrl(QUrl(_urls.at(index)));
    return picture;
}

void ImageViewerScreen::_onPageChanged(int index)
{
    _currentIndex = index;
    showPageNumber(index);
}

// A click on the black around the picture closes the viewer, one on the picture does not.
void ImageViewerScreen::onTapped(QPointF globalPos)
{
    ZoomableImageView *picture = pictureAt(_currentIndex);
    // The click arrives in global coordinates and is mapped into the picture's own before the
    // test. If the page is not built, the click closes the viewer.
    if (picture && picture->imageRect().contains(picture->mapFromGlobal(globalPos)))
        return;
    closeViewer();
}

} // namespace MediaViewer
