#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>

class ImageCache;
class QPainterPath;
class QVariantAnimation;

// Shows the image at a URL through the image cache: a placeholder while it
// loads, an error view when it cannot (a refused URL included), the image
// scaled to cover or to fit the view once it is there. A picture that had to
// be fetched may fade in; one already in memory is shown at once. The picture
// is scaled and cut to the view's shape once per size, not on every paint.
class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    enum class Fit { Cover, Contain };

    explicit NetworkImageView(QWidget *parent = nullptr, ImageCache *cache = nullptr);

    void setUrl(const QUrl &url);
    QUrl url() const { return _url; }
    // A picture already in memory (one the user picked): shown at once, no URL.
    void setImage(const QImage &image);
    void setFit(Fit fit);
    void setCornerRadius(int radius);
    // The size the picture is decoded at (see ImageCache::decodedSize); set it before the URL.
    void setDecodeSize(QSize size) { _decodeSize = size; }
    // Decodes the picture for the view's own size in device pixels, rounded up
    // to a step, instead of a set decode size: the load waits for the view's
    // first size, and a view that grows past what was decoded loads the
    // picture again, larger, showing the smaller one meanwhile. Set it before the URL.
    void setDecodeToViewSize(bool on) { _decodeToView = on; }
    QSize decodeSize() const { return _decodeSize; }
    // Zero: no fade.
    void setFadeIn(std::chrono::milliseconds duration) { _fadeDuration = duration; }
    // Views shown instead of the painted defaults; owned by this view.
    void setPlaceholder(QWidget *placeholder);
    void setErrorView(QWidget *errorView);

    State state() const { return _state; }
    QImage image() const { return _image; }

Q_SIGNALS:
    void stateChanged(NetworkImageView::State state);
    // While the picture's bytes arrive; total is -1 while unknown.
    void downloadProgress(qint64 received, qint64 total);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // What stands in for the image while loading, empty or failed.
    virtual void paintFallback(QPainter &painter, State state);
    QPainterPath shape() const;
    ImageCache *cache() const { return _cache; }
    // The opacity the picture is painted with while it fades in.
    double fadeOpacity() const { return _fadeOpacity; }

private:
    void setState(State state);
    void startFade();
    void start();
    void load(bool keepShown);
    QSize viewDecodeSize() const;
    void updateOverlays();
    const QImage &rendition();

    ImageCache *_cache;
    QUrl _url;
    QImage _image;
    State _state = State::Empty;
    Fit _fit = Fit::Cover;
    int _radius = 0;
    QSize _decodeSize;
    bool _decodeToView = false;
    QImage _rendition; // the picture as painted: this view's size and shape, in device pixels
    qint64 _renditionOf = 0;
    std::chrono::milliseconds _fadeDuration{0};
    double _fadeOpacity = 1.0;
    QVariantAnimation *_fade = nullptr;
    quint64 _generation = 0;
    QPointer<QWidget> _placeholder;
    QPointer<QWidget> _errorView;
};
