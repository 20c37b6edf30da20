/*
 * Turns picture bytes held in memory into one zoomable page each. The constructor builds the pages
 * first and then follows the pager's changes, so the current index and the page number shown stay
 * in step. Callers come in through show(), which hands over a builder for the viewer.
 */
#include "screens/post/composer_image_preview.h"

#include "platform/images/picture_scaling.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "widgets/media/media_viewer.h"

#include <QImage>

// The count comes from _images because the parameter has already been moved from. With three
// pictures, a start index of 7 becomes 2 and a negative one becomes 0.
ComposerImagePreview::ComposerImagePreview(QList<QByteArray> images, int initialIndex, QWidget *parent)
    : PagedPictureViewer(parent), _images(std::move(images)),
      _currentIndex(qBound(0, initialIndex, qMax(0, int(_images.size()) - 1)))
{
    if (_images.isEmpty()) {
        closeSoon();
        return;
    }
    buildPages(
        int(_images.size()), [this](int index) { return buildPage(index); }, _currentIndex);
    connect(_pageController, &PageView::pageChanged, this, [this](int index) {
        _currentIndex = index;
        showPageNumber(index);
    });
}

void ComposerImagePreview::show(QWidget *context, const QList<QByteArray> &images, int initialIndex)
{
    if (images.isEmpty())
        return;
    MediaViewer::pushViewer(context, [images, initialIndex] { return new ComposerImagePreview(images, initialIndex); });
}

ZoomableImageView *ComposerImagePreview::pictureAt(int index) const
{
    return _pageController ? qobject_cast<ZoomableImageView *>(_pageController->pageWidget(index)) : nullptr;
}

QWidget *ComposerImagePreview::buildPage(int index) const
{
    auto *picture = new ZoomableImageView;
    picture->setObjectName(QStringLiteral("preview_%1").arg(index));
    picture->setFit(NetworkImageView::Fit::Contain);
    picture->setLimits({1.0, 5.0, false});
    picture->setWheelZooms(true);
    picture->setDoubleClickZooms(true);
    picture->setImage(readUprightCovering(_images.at(index)));
    return picture;
}
