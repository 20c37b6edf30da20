#pragma once

#include "widgets/media/paged_picture_viewer.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace PostViewer {

class ZoomableImage;

// The post image viewer (used by the convention event pages): the pictures
// one at a time on black, paged sideways (drag, Left/Right), each zoomable
// from half to four times its fitted size (wheel). At normal size a quick
// vertical swipe, or Up/Down, goes to the next or previous picture; zoomed,
// the picture is moved instead. A counter shows the position when there is
// more than one picture. References are resolved like the gallery's; when
// none resolves the viewer closes right away.
class ImageViewerScreen : public PagedPictureViewer {
    Q_OBJECT
public:
    ImageViewerScreen(QStringList urls, int initialIndex, QWidget *parent = nullptr);

    // Nothing for an empty list; otherwise the viewer fades in over the context's navigator.
    static void show(QWidget *context, const QStringList &urls, int initialIndex);

    int currentIndex() const { return _currentIndex; }
    ZoomableImage *pageAt(int index) const;
    // Whether the zoom record marks the page as zoomed.
    bool isRecordedZoomed(int index) const { return _zoomRecord.value(index, false); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZoomableImage *buildPage(int index);
    void _onPageChanged(int index);
    void _onZoomStateChanged(int index, bool zoomed);

    QStringList _urls; // resolved, none empty
    int _givenCount;
    int _currentIndex;
    QHash<int, bool> _zoomRecord;
    static QString _baseUrl();
    static QString _resolveUrl(const QString &reference);
    void _goToNext();
    void _goToPrevious();
    friend class ImageViewerScreenTestAccess;
};

} // namespace PostViewer
