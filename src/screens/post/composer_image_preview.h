#pragma once

#include "widgets/media/paged_picture_viewer.h"

#include <QByteArray>
#include <QList>

class ZoomableImageView;

// The pictures picked for a post, full screen on black, as they are in
// memory: paged sideways from the tapped one, each zoomable up to five times
// its fitted size. It changes nothing; the close button or Escape closes it.
class ComposerImagePreview : public PagedPictureViewer {
    Q_OBJECT
public:
    ComposerImagePreview(QList<QByteArray> images, int initialIndex, QWidget *parent = nullptr);

    // Nothing for an empty list; otherwise pushed over the context's navigator.
    static void show(QWidget *context, const QList<QByteArray> &images, int initialIndex);

    int currentIndex() const { return _currentIndex; }
    ZoomableImageView *pictureAt(int index) const;

private:
    QWidget *buildPage(int index) const;

    QList<QByteArray> _images;
    int _currentIndex;
};
