/*
 * Runs the crop page from opening to answer. The picture is decoded in a coroutine while the ring
 * shows; the crop box is made once both the picture and a window size exist. Mouse drags pass
 * through a start, update and end sequence that works from snapshots taken at the press, while
 * wheel and pinch change the transform directly. Painting and cropping read the same box,
 * transform and widget size, so the answer matches the frame on screen. Closing goes through the
 * navigator, whose result the static open turns back into optional bytes.
 */
#include "screens/profile/crop/image_crop_screen.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/text/plain_label.h"
#include "utils/upright_image.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace ImageCropGeometry;

namespace {

// Handles are drawn smaller than the area that grabs them, which reaches 36 around each corner.
constexpr int handleSide = 18;

QPushButton *roundIconButton(const QString &name, int side, const QString &asset, int iconSide, const QColor &iconTint,
                             const QString &background, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(side, side);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSide, iconSide));
    // Rendered for the screen's pixel ratio so that the icon stays sharp on dense displays.
    button->setIcon(QIcon(SvgIcon::pixmap(asset, QSize(iconSide, iconSide), iconTint, button->devicePixelRatioF())));
    // A radius of half the side makes the square button round.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; background: %2; }")
                              .arg(side / 2)
                              .arg(background));
    return button;
}

} // namespace

// Builds the controls for every state up front; _showState then only switches their visibility. A
// ratio passed with a circle is dropped, so _aspectRatio is set only for rectangles.
ImageCropScreen::ImageCropScreen(QByteArray imageBytes, CropShape shape, std::optional<double> aspectRatio,
                                 QWidget *parent)
    : QWidget(parent), _shape(shape), _aspectRatio(shape == CropShape::rectangle ? aspectRatio : std::nullopt),
      _close(roundIconButton(QStringLiteral("cropCloseButton"), 36, QStringLiteral("assets/icons/close.svg"), 20,
                             Qt::white, QStringLiteral("rgba(0, 0, 0, 115)"), this)),
      _confirm(roundIconButton(QStringLiteral("cropConfirmButton"), 56, QStringLiteral("assets/icons/check.svg"), 24,
                               Qt::black, QStringLiteral("white"), this)),
      _hint(new PlainLabel(QStringLiteral("拖动裁剪框 / 拖拽四角调整 / 双指缩放图片"), this)),
      _ring(new ProgressRing(this)), _failed(new QWidget(this))
{
    setObjectName(QStringLiteral("imageCropScreen"));
    // Key events reach a widget only with focus; Escape depends on this.
    setFocusPolicy(Qt::StrongFocus);
    setFontStyle(_hint, 13);
    setTextColor(_hint, QColor(255, 255, 255, 179));
    _close->setToolTip(QStringLiteral("关闭"));
    _confirm->setToolTip(QStringLiteral("裁剪"));
    connect(_close, &QPushButton::clicked, this, [this] { _finish(std::nullopt); });
    // Closes the page even when the crop yields nothing; the caller then gets the same answer as
    // after a cancel.
    connect(_confirm, &QPushButton::clicked, this, [this] { _finish(_doCrop()); });
    _ring->setObjectName(QStringLiteral("cropLoadingRing"));
    _ring->setColor(Qt::white);

    auto *column = new QVBoxLayout(_failed);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(new SvgIconView(QStringLiteral("assets/icons/error_outline.svg"), QSize(48, 48),
                                      QColor::fromRgb(0xF4, 0x43, 0x36), _failed),
                      0, Qt::AlignHCenter);
    _failedText = new PlainLabel(_failed);
    _failedText->setObjectName(QStringLiteral("cropErrorText"));
    setFontStyle(_failedText, 14);
    setTextColor(_failedText, QColor(255, 255, 255, 179));
    _failedText->setWordWrap(true);
    _failedText->setAlignment(Qt::AlignCenter);
    column->addWidget(_failedText, 0, Qt::AlignHCenter);
    auto *back = new QPushButton(QStringLiteral("返回"), _failed);
    back->setObjectName(QStringLiteral("cropBackButton"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #64B5F6; font-size: 15px; padding: 8px; }"));
    connect(back, &QPushButton::clicked, this, [this] { _finish(std::nullopt); });
    column->addWidget(back, 0, Qt::AlignHCenter);

    // Must follow the creation of _failedText, which it writes to.
    _showState();
    // Comes last because the coroutine works on the finished widget: it ends by changing the state
    // of the controls built above.
    startDetached(_loadImage(std::move(imageBytes)), QStringLiteral("crop picture"));
}

QCoro::Task<std::optional<QByteArray>> ImageCropScreen::open(QWidget *context, QByteArray imageBytes, CropShape shape,
                                                             std::optional<double> aspectRatio)
{
    // The context is needed only here, before the wait, so it need not outlive the page.
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto pushing = navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/image-crop")},
                                                               [imageBytes, shape, aspectRatio] {
        return new ImageCropScreen(imageBytes, shape, aspectRatio);
    }));
    const QVariant result = co_await std::move(pushing);
    // A cancelled page pops with an empty QVariant; checking the type keeps that apart from
    // picture bytes.
    if (result.typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return result.toByteArray();
}

QCoro::Task<> ImageCropScreen::_loadImage(QByteArray bytes)
{
    // The user may close the page during decoding. The guarded pointer becomes null when the
    // widget is destroyed, so it must be tested before any member is touched after the wait.
    QPointer<ImageCropScreen> self(this);
    QCoro::Task<UprightImage> decoding = UprightImage::decodeAside(std::move(bytes));
    UprightImage decoded = co_await std::move(decoding);
    if (!self)
        co_return;
    _image = std::move(decoded.image);
    if (_image.isNull())
        _errorText = QStringLiteral("图片加载失败: ") + decoded.error;
    _loading = false;
    // The window usually has its size by now, and no further resize need come, so the box is tried
    // here as well as in resizeEvent.
    _initCropBoxOnceSized();
    _showState();
}

// Loading: the ring alone; then either the picture with its controls or the error with "返回".
void ImageCropScreen::_showState()
{
    const bool ready = !_loading && !_image.isNull();
    _ring->setVisible(_loading);
    _failed->setVisible(!_loading && _image.isNull());
    // While loading there is no error text, so the fallback goes into a label that is hidden at
    // that point.
    _failedText->setText(_errorText.value_or(QStringLiteral("图片加载失败")));
    for (QWidget *child :
         {static_cast<QWidget *>(_close), static_cast<QWidget *>(_confirm), static_cast<QWidget *>(_hint)})
        child->setVisible(ready);
    // The picture and the frame are painted, not child widgets, so they need a repaint to appear.
    update();
}

void ImageCropScreen::_initCropBoxOnceSized()
{
    // Called after decoding and on each resize, whichever completes the conditions. The
    // isInitialised test makes it a one-time step, so later resizes don't discard the box the user
    // has set.
    if (!_image.isNull() && !_crop.isInitialised() && width() > 0 && height() > 0)
        _initCropBox(QSizeF(size()));
}

void ImageCropScreen::_initCropBox(QSizeF screen)
{
    _crop = initialCropBox(_shape, _aspectRatio, screen);
}

// Fixes what the gesture will do until it ends, and saves the state it starts from. Updates apply
// the whole movement to these snapshots instead of adding up steps, so dragging past a limit and
// back returns the box to where the pointer expects it.
void ImageCropScreen::_onScaleStart(QPointF focal, int pointers)
{
    _multiTouch = pointers >= 2;
    _startFocal = focal;
    _startTransform = _transform;
    _startCrop = _crop;
    _activeCorner = 0;
    // Two pointers always act on the picture, even with both inside the box.
    if (_multiTouch) {
        _mode = _InteractionMode::moveImage;
        return;
    }
    // Corners are tested before the inside because their reach extends into the box: a press 10
    // pixels in from a corner resizes and does not move.
    _activeCorner = hitCorner(_crop, focal);
    if (_activeCorner > 0)
        _mode = _InteractionMode::resizeCrop;
    else if (isInsideCropBox(_shape, _crop, focal))
        _mode = _InteractionMode::moveCrop;
    else
        _mode = _InteractionMode::moveImage;
}

void ImageCropScreen::_onScaleUpdate(QPointF focal, double scale, int pointers)
{
    // When a second pointer joins a pan, the focal point jumps to a new place. Restarting from the
    // current transform keeps the picture from jumping along. The flag makes this happen once per
    // gesture.
    if (_mode == _InteractionMode::moveImage && pointers >= 2 && !_multiTouch) {
        _multiTouch = true;
        _startFocal = focal;
        _startTransform = _transform;
    }
    const QSizeF screen(size());
    switch (_mode) {
    case _InteractionMode::moveImage:
        // For a mouse drag the scale is 1, so this only shifts the offset by the pointer's
        // movement.
        _transform = transformImage(_startTransform, _startFocal, focal, scale);
        break;
    case _InteractionMode::moveCrop:
        _crop = moveCrop(_startCrop, focal - _startFocal, screen);
        break;
    case _InteractionMode::resizeCrop:
        _crop = resizeCrop(_shape, _aspectRatio, _startCrop, _activeCorner, focal - _startFocal, screen);
        break;
    // Reached when the button was pressed before the picture had loaded: the press started no
    // gesture, but the moves still arrive.
    case _InteractionMode::none:
        return;
    }
    update();
}

void ImageCropScreen::_onScaleEnd()
{
    // Back to none, which also lets _zoomAbout work again. The transform and box keep their last
    // values, and _activeCorner keeps its number until the next start.
    _mode = _InteractionMode::none;
    _multiTouch = false;
}

std::optional<QByteArray> ImageCropScreen::_doCrop() const
{
    if (_image.isNull())
        return std::nullopt;
    // The size must be the one used in painting, since it decides where the fitted picture lies.
    return cropPng(_shape, _image, _transform, _crop, QSizeF(size()));
}

void ImageCropScreen::_finish(const std::optional<QByteArray> &result)
{
    // An empty QVariant stands for no picture, which open reads as nothing.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(result ? QVariant(*result) : QVariant());
}

// A wheel turn or a touchpad pinch zooms the picture about the pointer, like a two-finger pinch.
void ImageCropScreen::_zoomAbout(QPointF focal, double factor)
{
    // Ignored during a drag: the next move computes from the snapshot taken at the press and would
    // overwrite the zoom.
    if (_image.isNull() || _mode != _InteractionMode::none)
        return;
    // The same point as old and new focus means scaling without panning.
    _transform = transformImage(_transform, focal, focal, factor);
    update();
}

void ImageCropScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!_image.isNull() && _crop.isInitialised())
        _paintReady(painter);
}

void ImageCropScreen::_paintReady(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.save();
    // Translating before scaling gives offset + scale × point, as toScreen does; the other order
    // would scale the offset too and part the picture from the crop arithmetic.
    painter.translate(_transform.offset);
    painter.scale(_transform.scale, _transform.scale);
    painter.drawImage(imageDisplayRect(QSizeF(_image.size()), QSizeF(size())), _image);
    // The frame is in screen pixels, so the picture's transform must be undone first.
    painter.restore();

    const QRectF box = _crop.rect();
    QPainterPath hole;
    if (_shape == CropShape::circle)
        hole.addEllipse(box.center(), box.width() / 2, box.width() / 2);
    else
        hole.addRoundedRect(box, 4, 4);
    QPainterPath mask;
    mask.addRect(QRectF(rect()));
    // Darkens everything but the hole, leaving the framed part at full brightness.
    painter.fillPath(mask.subtracted(hole), QColor(0, 0, 0, 138));

    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    if (_shape == CropShape::circle)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 4, 4);

    painter.setPen(QPen(QColor(0, 0, 0, 66), 1.0));
    painter.setBrush(QColor(255, 255, 255, 230));
    // Drawn at the corners of the box for a circle as well, because hitCorner tests those and not
    // the rim.
    for (const QPointF &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        painter.drawEllipse(
            QRectF(corner - QPointF(handleSide / 2.0, handleSide / 2.0), QSizeF(handleSide, handleSide)));

    if (_shape == CropShape::rectangle) {
        painter.setPen(QPen(QColor(255, 255, 255, 89), 0.5));
        // Guide lines at one and two thirds: 100 and 200 into a box 300 wide.
        for (int third = 1; third <= 2; ++third) {
            const double x = box.left() + box.width() * third / 3;
            const double y = box.top() + box.height() * third / 3;
            painter.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
            painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
        }
    }
}

void ImageCropScreen::resizeEvent(QResizeEvent *)
{
    _initCropBoxOnceSized();
    _layoutChildren();
}

void ImageCropScreen::_layoutChildren()
{
    _close->move(12, 12);
    _confirm->move(width() - 24 - _confirm->width(), height() - 24 - _confirm->height());
    // The label must take its natural size before its height is used to place it.
    _hint->adjustSize();
    // Centres the hint on the confirm button's height: in a window 600 high the 56 button starts
    // at 520, and both centres fall at 548.
    _hint->move(24, height() - 24 - _confirm->height() / 2 - _hint->height() / 2);
    _failed->setGeometry(rect());
    _ring->adjustSize();
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
}

void ImageCropScreen::mousePressEvent(QMouseEvent *event)
{
    // Without a picture there is nothing to drag, so the press goes to the default handling and
    // the mode stays none.
    if (event->button() != Qt::LeftButton || _image.isNull())
        return QWidget::mousePressEvent(event);
    _onScaleStart(event->position());
}

void ImageCropScreen::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        _onScaleUpdate(event->position());
}

void ImageCropScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _onScaleEnd();
}

void ImageCropScreen::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // A usual notch of 120 gives about 1.2. The power makes equal turns in opposite directions
    // cancel out, as long as no scale limit is met.
    _zoomAbout(event->position(), std::pow(1.0015, event->angleDelta().y()));
}

bool ImageCropScreen::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports the change since its last event, so 0.05 means a factor of 1.05
            // on the current scale.
            _zoomAbout(gesture->position(), 1.0 + gesture->value());
            return true;
        }
    }
    // The base class hands events on to the mouse, key, paint and resize handlers, so the rest
    // must go through it.
    return QWidget::event(event);
}

void ImageCropScreen::keyPressEvent(QKeyEvent *event)
{
    // Works in each state, also during loading, when the close button is hidden.
    if (event->key() == Qt::Key_Escape) {
        _finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}
