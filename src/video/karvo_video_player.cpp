/*
 * Paints the controller's current picture over the whole widget and keeps a centred spinner in
 * step with the controller's state, with changed() driving the spinner and frameChanged() only a
 * repaint.
 */
#include "video/karvo_video_player.h"

#include "platform/ui/forms/progress_ring.h"
#include "video/karvo_video_player_controller.h"

#include <QPainter>

KarvoVideoPlayer::KarvoVideoPlayer(std::shared_ptr<KarvoVideoPlayerController> controller, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _spinner(new ProgressRing(this, 28, 2))
{
    setObjectName(QStringLiteral("karvoVideoPlayer"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _spinner->setColor(QColor(255, 255, 255, 138));
    if (_controller) {
        connect(_controller.get(), &KarvoVideoPlayerController::changed, this, &KarvoVideoPlayer::_rebuild);
        connect(_controller.get(), &KarvoVideoPlayerController::frameChanged, this, qOverload<>(&QWidget::update));
    }
    // Sets the spinner now, since a shared controller may already be initialised and send no
    // further change.
    _rebuild();
}

// Asks for the explicit hidden flag, so the answer holds even while the view itself is not on
// screen.
bool KarvoVideoPlayer::showsSpinner() const
{
    return !_spinner->isHidden();
}

void KarvoVideoPlayer::paintEvent(QPaintEvent *)
{
    if (!_controller || _controller->isDisposed())
        return;
    const QImage frame = _controller->currentFrame();
    if (frame.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the frame to the widget's size without keeping its ratio, so the shape comes from
    // whoever sizes the view.
    painter.drawImage(QRectF(rect()), frame);
}

void KarvoVideoPlayer::resizeEvent(QResizeEvent *)
{
    _spinner->move((width() - _spinner->sizeHint().width()) / 2, (height() - _spinner->sizeHint().height()) / 2);
}

void KarvoVideoPlayer::_rebuild()
{
    _spinner->resize(_spinner->sizeHint());
    _spinner->setVisible(_controller && !_controller->isDisposed() && !_controller->isInitialized());
    update();
}
