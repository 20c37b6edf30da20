#pragma once

#include "widgets/media/paged_picture_viewer.h"

#include <QStringList>

class ZoomableImageView;

namespace MediaViewer {

// The gallery's full-screen viewer: the pictures one at a time on black,
// paged sideways (drag, arrow keys), each zoomable from half its fitted size
// to four times the size that covers the screen (wheel, double click), with
// a page counter when there is more than one. A click on the black around the
// picture, the close button or Escape closes it. References are resolved with
// the gallery's rule; when none resolves the viewer closes right away.
class ImageViewerScreen : public PagedPictureViewer {
    Q_OBJECT
public:
    ImageViewerScreen(QStringList urls, int initialIndex, QWidget *parent = nullptr);

    // Nothing for an empty list; otherwise the viewer fades in over the context's navigator.
    static void show(QWidget *context, const QStringList &urls, int initialIndex = 0);

    int currentIndex() const { return _currentIndex; }
    // The picture of a page that is built, else null.
    ZoomableImageView *pictureAt(int index) const;

private:
    QWidget *buildPage(int index) const;
    void _onPageChanged(int index);
    void onTapped(QPointF globalPos);

    QStringList _urls;
    int _currentIndex;
};

} // namespace MediaViewer
