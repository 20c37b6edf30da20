/*
 * Loads a picture, lets the user slide a frame over it and hands the framed part back as PNG
 * bytes. The constructor puts up a spinner and starts _loadImage, which stores the picture, places
 * the frame and calls _build to swap in the bars and the crop area. The frame lives in _cropRect
 * in picture pixels; painting and dragging work out the on-screen fit afresh from the crop area's
 * geometry, so a resize needs no bookkeeping. Confirming runs _doCrop, and _close dismisses the
 * sheet with the value that open() is waiting for.
 */
#include "crop/crop_page.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "utils/upright_image.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// The colour goes into the style sheet as text, so a name such as "white" and a form such as
// "#2196F3" both work.
QPushButton *barTextButton(const QString &text, const QString &name, const QString &colour, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { border: none; background: transparent; color: %1; font-size: 15px; padding: 8px; }")
            .arg(colour));
    return button;
}

} // namespace

// Maps the frame from picture pixels to crop area coordinates. With scale 0.4 and the picture
// shown at (0, 200), a frame at (100, 50) of 800x400 lands at (40, 220) with 320x160.
QRectF CropPage::DisplayFit::frame(const QRectF &cropRect) const
{
    return {picture.topLeft() + cropRect.topLeft() * scale, cropRect.size() * scale};
}

CropPage::CropPage(QByteArray imageBytes, CropConfig config, QWidget *parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("cropPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _loadingBox = new QWidget(this);
    _loadingBox->setObjectName(QStringLiteral("cropPageLoading"));
    _loadingBox->setFixedHeight(400);
    auto *centre = new QVBoxLayout(_loadingBox);
    auto *ring = new ProgressRing(_loadingBox);
    ring->setColor(Qt::white);
    centre->addWidget(ring, 0, Qt::AlignCenter);
    column->addWidget(_loadingBox);
    // Started last because _build, which the coroutine ends with, needs the layout and the loading
    // box to exist.
    startDetached(_loadImage(std::move(imageBytes)), QStringLiteral("crop picture"));
}

QCoro::Task<std::optional<QByteArray>> CropPage::open(QWidget *anchor, QByteArray imageBytes, CropConfig config)
{
    BottomSheetOptions options;
    options.background = [] { return QColor(Qt::black); };
    options.showHandle = false;
    options.initialHeightFraction = 0.85;
    options.maxHeightFraction = 0.85;
    auto opening = BottomSheet::open(anchor, new CropPage(std::move(imageBytes), std::move(config)), options);
    const QVariant result = co_await std::move(opening);
    // Cancelling dismisses with an empty QVariant, so whatever is not a byte array counts as no
    // answer.
    if (result.typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return result.toByteArray();
}

// Takes the bytes by value because the coroutine outlives the constructor that starts it.
QCoro::Task<> CropPage::_loadImage(QByteArray bytes)
{
    // The page can be closed and deleted while the worker decodes. The guard is tested before any
    // member is touched after the wait.
    QPointer<CropPage> self(this);
    QCoro::Task<UprightImage> decoding = UprightImage::decodeAside(std::move(bytes));
    UprightImage decoded = co_await std::move(decoding);
    if (!self)
        co_return;
    // Picture and frame are set before _build, since the bottom bar reads _cropRect for its size
    // text.
    _picture = std::move(decoded.image);
    if (_picture.isNull())
        _error = decoded.error;
    else
        _cropRect = _initCropRect(_picture.size(), _config.aspectRatio);
    _loading = false;
    _build();
}

// Finds the largest frame of the wanted ratio inside the centred 80 % box, limited by the height
// when the picture is wider than the ratio and by the width otherwise. A 1000x500 picture with
// ratio 1 has a box of 800x400, so the frame is 400x400 at (300, 50); a 500x1000 picture has a box
// of 400x800 and also gets 400x400.
QRectF CropPage::_initCropRect(QSize picture, std::optional<double> aspectRatio)
{
    const double w = picture.width();
    const double h = picture.height();
    double width = 0.8 * w;
    double height = 0.8 * h;
    if (aspectRatio && w / h > *aspectRatio) {
        width = *aspectRatio * height;
    } else if (aspectRatio) {
        height = width / *aspectRatio;
    }
    return {w / 2 - width / 2, h / 2 - height / 2, width, height};
}

QString CropPage::cropInfoText(const QRectF &cropRect, std::optional<double> aspectRatio)
{
    // Cuts fractions off just as cropImage does, so the text names the real output size: 80.8x60.6
    // with ratio 4/3 reads "80x60 (1.33)".
    QString text =
        QString::number(qint64(cropRect.width())) + QLatin1Char('x') + QString::number(qint64(cropRect.height()));
    if (aspectRatio)
        text += QStringLiteral(" (") + QString::number(*aspectRatio, 'f', 2) + QLatin1Char(')');
    return text;
}

// Scales the picture to fit whole in the area and centres it. A 1000x500 picture in a 400x600 area
// takes the smaller of 0.4 and 1.2, is shown at 400x200 and starts at (0, 200). An empty picture
// or area gives scale 0, which callers must not divide by.
CropPage::DisplayFit CropPage::displayFit(QSizeF area, QSize picture)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const double s = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF shown(picture.width() * s, picture.height() * s);
    return {s, QRectF(QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown)};
}

std::optional<QImage> CropPage::cropImage(const QImage &picture, const QRectF &cropRect)
{
    const int width = int(cropRect.width());
    const int height = int(cropRect.height());
    if (picture.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    QImage output(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the parts of the frame that lie off the picture are
    // never drawn over.
    output.fill(Qt::transparent);
    QPainter painter(&output);
    // The target keeps the fractional size of the source rectangle, so pixels are copied at 1:1
    // instead of being squeezed; the fraction beyond the image's edge is cut off.
    painter.drawImage(QRectF(0, 0, cropRect.width(), cropRect.height()), picture, cropRect);
    painter.end();
    return output;
}

std::optional<QByteArray> CropPage::_cropImage() const
{
    const std::optional<QImage> cropped = cropImage(_picture, _cropRect);
    // The message ends up in the snack bar that _doCrop shows.
    if (!cropped)
        throw std::runtime_error("the frame is smaller than one pixel");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!cropped->save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Cropping and encoding run on the UI thread without a wait. An exception is caught here, so the
// page stays open with the frame where it was.
QCoro::Task<> CropPage::_doCrop()
{
    try {
        const std::optional<QByteArray> bytes = _cropImage();
        if (bytes)
            _close(bytes);
    } catch (const std::exception &error) {
        SnackBarHost::of(this).show(SnackBarRequest{QStringLiteral("裁剪失败: ") + QString::fromUtf8(error.what())});
    }
    co_return;
}

void CropPage::_close(const std::optional<QByteArray> &result)
{
    // Outside a bottom sheet there is nothing to dismiss and the call does nothing.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->dismiss(result ? QVariant(*result) : QVariant());
}

// The loading box gives way to the error or to the bars and the crop area.
void CropPage::_build()
{
    // Deleting the box also takes it out of the layout, and the exchange leaves no dangling
    // pointer behind.
    delete std::exchange(_loadingBox, nullptr);
    auto *column = qobject_cast<QVBoxLayout *>(layout());
    // On failure _area stays null, which makes cropArea() empty; paintEvent then fills only the
    // black background and presses are ignored.
    if (_error) {
        auto *failed = new PlainLabel(QStringLiteral("图片加载失败: ") + *_error, this);
        failed->setObjectName(QStringLiteral("cropPageError"));
        failed->setAlignment(Qt::AlignCenter);
        failed->setWordWrap(true);
        failed->setMinimumHeight(400);
        setTextColor(failed, Qt::white);
        column->addWidget(failed);
        return;
    }
    column->addWidget(_buildTopBar());
    _area = new QWidget(this);
    _area->setObjectName(QStringLiteral("cropArea"));
    // The page itself handles the mouse and paints the picture; this widget only reserves the
    // space and supplies its geometry.
    _area->setAttribute(Qt::WA_TransparentForMouseEvents);
    _area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _area->setMinimumHeight(200);
    column->addWidget(_area, 1);
    column->addWidget(_buildBottomBar());
    update();
}

QWidget *CropPage::_buildTopBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    auto *cancel =
        barTextButton(QStringLiteral("取消"), QStringLiteral("cropCancelButton"), QStringLiteral("white"), bar);
    auto *title = new PlainLabel(QStringLiteral("裁剪图片"), bar);
    setFontStyle(title, 16, QFont::DemiBold);
    setTextColor(title, Qt::white);
    auto *confirm =
        barTextButton(QStringLiteral("确定"), QStringLiteral("cropConfirmButton"), QStringLiteral("#2196F3"), bar);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, this, [this] { _close(std::nullopt); });
    connect(confirm, &QPushButton::clicked, this, [this] { startDetached(_doCrop(), QStringLiteral("crop")); });
    return bar;
}

QWidget *CropPage::_buildBottomBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 4, 8, 4);
    row->addStretch(1);
    // Set once and never refreshed: dragging only translates the frame, so its size stays the
    // same.
    _info = new PlainLabel(_cropInfoText(), bar);
    _info->setObjectName(QStringLiteral("cropInfo"));
    setFontStyle(_info, 12);
    setTextColor(_info, QColor(255, 255, 255, 179));
    row->addWidget(_info);
    row->addStretch(1);
    auto *crop = new QPushButton(bar);
    crop->setObjectName(QStringLiteral("cropIconButton"));
    crop->setToolTip(QStringLiteral("裁剪"));
    crop->setFlat(true);
    crop->setCursor(Qt::PointingHandCursor);
    crop->setIconSize(QSize(24, 24));
    crop->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/crop.svg"), QSize(24, 24), Qt::white)));
    crop->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 8px; }"));
    connect(crop, &QPushButton::clicked, this, [this] { startDetached(_doCrop(), QStringLiteral("crop")); });
    row->addWidget(crop);
    return bar;
}

QRectF CropPage::cropArea() const
{
    return _area ? QRectF(_area->geometry()) : QRectF();
}

void CropPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (_picture.isNull() || !_area)
        return;
    const QRectF area = cropArea();
    const DisplayFit fit = displayFit(area.size(), _picture.size());
    // Keeps a frame dragged past the area from being painted behind the transparent bars.
    painter.setClipRect(area);
    // From here on coordinates are relative to the crop area, as displayFit and frame() give them.
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fit.picture, _picture);
    const QRectF f = fit.frame(_cropRect);
    const double W = area.width(), H = area.height();
    // The four strips meet without overlapping, full width above and below and frame height at the
    // sides, because the translucent mask would look darker where it was painted twice.
    painter.fillRect(QRectF(0, 0, W, f.top()), _config.maskColor);
    painter.fillRect(QRectF(0, f.bottom(), W, H - f.bottom()), _config.maskColor);
    painter.fillRect(QRectF(0, f.top(), f.left(), f.height()), _config.maskColor);
    painter.fillRect(QRectF(f.right(), f.top(), W - f.right(), f.height()), _config.maskColor);
    painter.setPen(QPen(_config.borderColor, _config.borderWidth));
    painter.drawRect(f);
    painter.setPen(QPen(_config.gridColor, _config.gridWidth));
    // Lines at one and two thirds: a frame from x = 50 with width 300 gets them at 150 and 250.
    for (int third = 1; third <= 2; ++third) {
        const double x = f.left() + f.width() * third / 3;
        const double y = f.top() + f.height() * third / 3;
        painter.drawLine(QPointF(x, f.top()), QPointF(x, f.bottom()));
        painter.drawLine(QPointF(f.left(), y), QPointF(f.right(), y));
    }
}

void CropPage::_onScaleStart(QPointF focal)
{
    _lastFocal = focal;
    const QRectF area = cropArea();
    const QRectF frame = displayFit(area.size(), _picture.size()).frame(_cropRect);
    // The pointer is in page coordinates and the frame in area coordinates, hence the subtraction.
    // The mode is fixed at the press, so a drag keeps it even when the pointer later crosses the
    // frame's edge.
    _dragMode = frame.contains(focal - area.topLeft()) ? _DragMode::image : _DragMode::crop;
}

void CropPage::_onScaleUpdate(QPointF focal)
{
    if (_dragMode != _DragMode::crop)
        return;
    const double scale = displayFit(cropArea().size(), _picture.size()).scale;
    // Turns screen distance into picture pixels: at scale 0.4, moving 20 moves the frame by 50.
    // The frame is not held inside the picture.
    if (scale > 0)
        _cropRect.translate((focal - _lastFocal) / scale);
    // Each update applies only the step since the previous one, so the start point moves along.
    _lastFocal = focal;
    update();
}

void CropPage::_onScaleEnd()
{
    _dragMode = _DragMode::none;
}

void CropPage::mousePressEvent(QMouseEvent *event)
{
    // A press outside the crop area leaves the mode at none, and the moves that follow do nothing.
    if (event->button() == Qt::LeftButton && !_picture.isNull() && cropArea().contains(event->position()))
        _onScaleStart(event->position());
}

void CropPage::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports held buttons in buttons(); its button() is always NoButton.
    if (event->buttons() & Qt::LeftButton)
        _onScaleUpdate(event->position());
}

void CropPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _onScaleEnd();
}
