#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class ImageCache;
class QPainterPath;

// Shows the image at a URL through the image cache: a placeholder while it
// loads, an error view when it cannot (a refused URL included), the image
// scaled to cover or to fit the view once it is there.
class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    enum class Fit { Cover, Contain };

    explicit NetworkImageView(QWidget *parent = nullptr, ImageCache *cache = nullptr);

    void setUrl(const QUrl &url);
    QUrl url() const { return _url; }
    void setFit(Fit fit);
    void setCornerRadius(int radius);
    // Views shown instead of the painted defaults; owned by this view.
    void setPlaceholder(QWidget *placeholder);
    void setErrorView(QWidget *errorView);

    State state() const { return _state; }
    QImage image() const { return _image; }

Q_SIGNALS:
    void stateChanged(NetworkImageView::State state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // What stands in for the image while loading, empty or failed.
    virtual void paintFallback(QPainter &painter, State state);
    QPainterPath shape() const;

private:
    void setState(State state);
    void start();
    void updateOverlays();

    ImageCache *_cache;
    QUrl _url;
    QImage _image;
    State _state = State::Empty;
    Fit _fit = Fit::Cover;
    int _radius = 0;
    quint64 _generation = 0;
    QPointer<QWidget> _placeholder;
    QPointer<QWidget> _errorView;
};
