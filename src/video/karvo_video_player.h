#pragma once

#include <QWidget>

#include <memory>

class KarvoVideoPlayerController;
class ProgressRing;

// Draws a controller's picture, scaled to fill the view: a spinner until the
// controller is initialised, then its current frame, repainted on each new
// one; nothing once the controller is disposed. Holds the controller, so it
// stays valid for as long as the view draws it.
class KarvoVideoPlayer : public QWidget {
    Q_OBJECT
public:
    explicit KarvoVideoPlayer(std::shared_ptr<KarvoVideoPlayerController> controller, QWidget *parent = nullptr);

    const std::shared_ptr<KarvoVideoPlayerController> &controller() const { return _controller; }
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();

    std::shared_ptr<KarvoVideoPlayerController> _controller;
    ProgressRing *_spinner;
};
