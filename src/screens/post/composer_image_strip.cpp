/*
 * Draws the picked pictures as a scrolling row of thumbnails and turns mouse input on them into
 * signals. State flows one way: setImages() stores the list and mode and rebuilds every thumbnail,
 * while taps, drags and buttons only emit requests. The order and the mode therefore change on
 * screen only when the owner calls setImages() again. Decoded pictures are cached between
 * rebuilds, so switching delete mode does not decode them again. One event filter on this widget
 * serves both the hint row and the thumbnails, and it tells a tap from a drag by the distance
 * moved.
 */
#include "screens/post/composer_image_strip.h"

#include "config/theme_palette.h"
#include "platform/images/picture_scaling.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int spacing = 8;
constexpr int radius = 12;
// The done button's style sheet repeats this colour as #F4212E, so the two have to change
// together.
const QColor stripFailureRed(0xF4, 0x21, 0x2E);

// The close badge of a thumbnail in delete mode: a dark circle with a white cross.
class DeleteBadge : public QAbstractButton {
public:
    explicit DeleteBadge(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("composer_image_delete"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 160));
        painter.drawEllipse(rect());
        // The 16 pixel cross sits at (24 - 16) / 2 = 4 from each edge, and is rendered at the
        // screen's pixel ratio to stay sharp.
        painter.drawPixmap(
            4, 4, SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), {16, 16}, Qt::white, devicePixelRatioF()));
    }
};

// One picture of the strip with its position badge.
class Thumbnail : public QWidget {
public:
    Thumbnail(const QPixmap &picture, QString position, bool deleteMode, QWidget *parent)
        : QWidget(parent), _picture(picture), _position(std::move(position))
    {
        setFixedSize(ComposerImageStrip::thumbnailSize, ComposerImageStrip::thumbnailSize);
        setCursor(Qt::PointingHandCursor);
        if (deleteMode) {
            badge = new DeleteBadge(this);
            badge->move(width() - badge->width() - 6, 6);
        }
    }

    // Stays null outside delete mode. As a child button it takes its own clicks, so pressing it
    // neither previews the picture nor starts a drag.
    QAbstractButton *badge = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        // Everything drawn from here on is cut to the rounded outline, which is what rounds the
        // corners of the square picture.
        painter.setClipPath(clip);
        // This fill is all that shows behind the position text when the picture could not be
        // decoded.
        painter.fillRect(rect(), AppColors::surface());
        if (!_picture.isNull())
            painter.drawPixmap(rect(), _picture);
        QFont badgeFont = font();
        badgeFont.setPixelSize(11);
        badgeFont.setWeight(QFont::DemiBold);
        painter.setFont(badgeFont);
        const QFontMetrics metrics(badgeFont);
        // The pill grows with its text, leaving 6 pixels on either side of it. In a 120 pixel
        // thumbnail its top is at 120 - 6 - 18 = 96, and the corner radius of 9 is half its
        // height.
        const QRect badgeRect(6, height() - 6 - 18, metrics.horizontalAdvance(_position) + 12, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(badgeRect, 9, 9);
        painter.setPen(Qt::white);
        painter.drawText(badgeRect, Qt::AlignCenter, _position);
    }

private:
    QPixmap _picture;
    QString _position;
};

} // namespace

ComposerImageStrip::ComposerImageStrip(QWidget *parent)
    : QWidget(parent), _deleteBar(new QWidget(this)),
      _deleteText(new PlainLabel(QStringLiteral("点击图片上的 × 删除"))), _done(nullptr),
      _scroll(new QScrollArea(this)), _row(new QWidget), _rowLayout(new QHBoxLayout(_row)), _hintRow(new QWidget(this)),
      _hintText(new PlainLabel(QStringLiteral("长按拖动排序 / 点击进入删除模式")))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    _deleteBar->setObjectName(QStringLiteral("composer_delete_bar"));
    _deleteBar->setAttribute(Qt::WA_StyledBackground);
    auto *barLayout = new QHBoxLayout(_deleteBar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    barLayout->setSpacing(6);
    auto *barIcon = new SvgIconView(QStringLiteral("assets/icons/delete_outline.svg"), QSize(16, 16), stripFailureRed);
    barLayout->addWidget(barIcon);
    setFontStyle(_deleteText, 13);
    setTextColor(_deleteText, stripFailureRed);
    barLayout->addWidget(_deleteText, 1);
    auto *done = new QPushButton(QStringLiteral("完成"));
    done->setObjectName(QStringLiteral("composer_delete_done"));
    done->setFlat(true);
    done->setCursor(Qt::PointingHandCursor);
    done->setStyleSheet(QStringLiteral("QPushButton#composer_delete_done { border: none; color: #F4212E;"
                                       " font-weight: bold; font-size: 13px; padding: 0 4px; }"));
    // Only asks for the mode to end; the bar stays until setImages() arrives with deleteMode
    // false.
    connect(done, &QPushButton::clicked, this, [this] { Q_EMIT deleteModeRequested(false); });
    _done = done;
    barLayout->addWidget(done);
    layout->addWidget(_deleteBar);

    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(spacing);
    // This stretch stays the last item of the row. rebuild() inserts thumbnails at their own
    // index, which is in front of it, so they remain packed to the left.
    _rowLayout->addStretch(1);
    _scroll->setWidget(_row);
    _scroll->setFocusPolicy(Qt::NoFocus);
    // The row keeps the fixed size rebuild() gives it. If the scroll area resized it to the
    // viewport, a long row could not scroll.
    _scroll->setWidgetResizable(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Leaves room for the horizontal scroll bar below the thumbnails, so its appearance neither
    // covers them nor changes the strip's height.
    _scroll->setFixedHeight(thumbnailSize + _scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _row->setAutoFillBackground(false);
    layout->addWidget(_scroll);

    auto *hintLayout = new QHBoxLayout(_hintRow);
    hintLayout->setContentsMargins(0, 2, 0, 2);
    hintLayout->setSpacing(4);
    hintLayout->addStretch(1);
    hintLayout->addWidget(
        new SvgIconView(QStringLiteral("assets/icons/delete_outline.svg"), QSize(14, 14), &AppColors::textTertiary));
    setFontStyle(_hintText, 12);
    hintLayout->addWidget(_hintText);
    hintLayout->addStretch(1);
    _hintRow->setCursor(Qt::PointingHandCursor);
    _hintRow->installEventFilter(this);
    layout->addWidget(_hintRow);

    followTheme(this, [this] { applyColours(); });
}

void ComposerImageStrip::applyColours()
{
    QColor wash = stripFailureRed;
    wash.setAlphaF(0.08);
    // The wash has to be written with its alpha: 0.08 gives #14f4212e, while the plain name would
    // drop the alpha and paint a solid red.
    _deleteBar->setStyleSheet(
        QStringLiteral("#composer_delete_bar { background: %1; border-radius: 8px; }").arg(wash.name(QColor::HexArgb)));
    setTextColor(_hintText, &AppColors::textTertiary);
    update();
}

void ComposerImageStrip::setImages(const QList<QByteArray> &images, bool deleteMode)
{
    // The _built flag lets the very first call through even when it brings an empty list and the
    // default mode. Without it that call would return early, and the delete bar and the hint row
    // would both stay visible.
    if (_built && images == _images && deleteMode == _deleteMode)
        return;
    _built = true;
    _images = images;
    _deleteMode = deleteMode;
    rebuild();
}

// Returns the cached pixmap if these bytes were decoded before, otherwise decodes, crops and
// caches them. A failed decode is cached as a null pixmap, so it is not tried again while the
// picture stays in the strip.
QPixmap ComposerImageStrip::thumbnailFor(const QByteArray &bytes)
{
    for (const auto &[kept, pixmap] : std::as_const(_decoded)) {
        // Compares the buffer address and size instead of the contents, which is cheap for large
        // pictures. It works because copies of a QByteArray share one buffer, and because the
        // cache holds such a copy, so the address cannot be reused while the entry exists. Equal
        // bytes in another buffer are simply decoded again.
        if (kept.constData() == bytes.constData() && kept.size() == bytes.size())
            return pixmap;
    }
    const qreal ratio = devicePixelRatioF();
    const int side = qRound(thumbnailSize * ratio);
    QImage image = readUprightCovering(bytes, QSize(side, side));
    QPixmap pixmap;
    if (!image.isNull()) {
        // Scales until the shorter side fits and then cuts the middle square. At a pixel ratio of
        // 1.5 the side is 180, so a 400 by 300 image becomes 240 by 180 and loses 30 pixels on the
        // left and on the right.
        image = smoothlyScaled(image, QSize(side, side), Qt::KeepAspectRatioByExpanding);
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        pixmap = QPixmap::fromImage(image);
        // Makes the pixmap count as 120 logical pixels wide although it holds more device pixels.
        pixmap.setDevicePixelRatio(ratio);
    }
    _decoded.append({bytes, pixmap});
    return pixmap;
}

void ComposerImageStrip::rebuild()
{
    for (QWidget *thumbnail : std::as_const(_thumbnails)) {
        _rowLayout->removeWidget(thumbnail);
        // Deletion is deferred because a rebuild can be set off by a signal from one of these
        // thumbnails or its badge, whose handler is then still running.
        thumbnail->deleteLater();
    }
    _thumbnails.clear();
    // Decoded pictures of removed images are let go.
    QList<QPair<QByteArray, QPixmap>> kept;
    // Collects one entry per picture in strip order, duplicates included. The loop below depends
    // on that when it takes _decoded.at(index) as the pixmap of picture number index.
    for (const QByteArray &bytes : std::as_const(_images)) {
        const QPixmap pixmap = thumbnailFor(bytes);
        kept.append({bytes, pixmap});
    }
    _decoded = kept;

    const int count = int(_images.size());
    for (int index = 0; index < count; ++index) {
        auto *thumbnail =
            new Thumbnail(_decoded.at(index).second,
                          QString::number(index + 1) + QLatin1Char('/') + QString::number(count), _deleteMode, _row);
        thumbnail->setObjectName(QStringLiteral("img_grid_%1").arg(index));
        thumbnail->installEventFilter(this);
        // The captured index stays valid because a changed list replaces all thumbnails and their
        // connections.
        if (thumbnail->badge)
            connect(thumbnail->badge, &QAbstractButton::clicked, this,
                    [this, index] { Q_EMIT removeRequested(index); });
        _rowLayout->insertWidget(index, thumbnail);
        _thumbnails.append(thumbnail);
    }
    // Each thumbnail counts with one gap, so three pictures give 3 * 128 = 384 pixels. dropSlot()
    // and the drag code use the same 128 pixel step and must change with it.
    _row->setFixedSize(count * (thumbnailSize + spacing), thumbnailSize);
    _deleteBar->setVisible(_deleteMode);
    _hintRow->setVisible(!_deleteMode);
}

QWidget *ComposerImageStrip::thumbnailAt(int index) const
{
    return index >= 0 && index < _thumbnails.size() ? _thumbnails.at(index) : nullptr;
}

QWidget *ComposerImageStrip::deleteBadgeAt(int index) const
{
    // The cast holds because rebuild() puts nothing but Thumbnail objects in the list; a null from
    // thumbnailAt() stays null.
    auto *thumbnail = static_cast<Thumbnail *>(thumbnailAt(index));
    return thumbnail ? thumbnail->badge : nullptr;
}

// Counts the other thumbnails whose resting centre lies left of x. With four pictures the centres
// are 60, 188, 316 and 444. Dragging number 1 to x = 320 passes numbers 0 and 2, so before is 2
// and the slot is 3, the gap between numbers 2 and 3. At x = 200 only number 0 is passed and the
// result is 1, which means it stays.
int ComposerImageStrip::dropSlot(int from, int x) const
{
    int before = 0;
    for (int index = 0; index < _thumbnails.size(); ++index) {
        const int centre = index * (thumbnailSize + spacing) + thumbnailSize / 2;
        if (index != from && centre < x)
            ++before;
    }
    // The dragged entry was left out of the count but still occupies a place in the original
    // order, so slots beyond it move up by one.
    return before <= from ? before : before + 1;
}

bool ComposerImageStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _hintRow) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Q_EMIT deleteModeRequested(true);
        return QWidget::eventFilter(watched, event);
    }
    // The pointer is only compared here. Replaced thumbnails that still await deletion are no
    // longer in the list, so their events go on to the default handling.
    const int index = int(_thumbnails.indexOf(static_cast<QWidget *>(watched)));
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    auto *thumbnail = _thumbnails.at(index);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            break;
        _dragIndex = index;
        // Global coordinates are needed because the thumbnail itself moves during the drag, which
        // would shift positions measured relative to it.
        _pressPos = press->globalPosition().toPoint();
        _dragging = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (_dragIndex != index)
            break;
        const QPoint delta = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - _pressPos;
        // Small jitters still count as a tap. With a start distance of 10, a move of 6 across and
        // 4 down begins the drag; from then on only the horizontal part moves the thumbnail.
        if (!_dragging && delta.manhattanLength() >= QApplication::startDragDistance()) {
            _dragging = true;
            thumbnail->raise();
            auto *lift = new QGraphicsDropShadowEffect(thumbnail);
            lift->setBlurRadius(16);
            lift->setOffset(0, 4);
            lift->setColor(QColor(0, 0, 0, 90));
            thumbnail->setGraphicsEffect(lift);
        }
        if (_dragging) {
            const int home = index * (thumbnailSize + spacing);
            // Keeps the thumbnail inside the row. With three pictures the largest x is 384 - 120 =
            // 264, so number 1, at home at 128, stops there even when pulled 200 to the right.
            thumbnail->move(qBound(0, home + delta.x(), _row->width() - thumbnailSize), 0);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (_dragIndex != index)
            break;
        const bool dragged = _dragging;
        // The drag state is cleared before any signal goes out, since a handler may call
        // setImages() and replace the thumbnails at once.
        _dragIndex = -1;
        _dragging = false;
        if (!dragged) {
            Q_EMIT previewRequested(index);
            return true;
        }
        thumbnail->setGraphicsEffect(nullptr);
        // Has to be read before the layout runs again, because that puts the thumbnail back at its
        // home position.
        const int slot = dropSlot(index, thumbnail->x() + thumbnailSize / 2);
        // The layout does not notice a thumbnail moved by hand, so it is forced to place the row
        // afresh. The old order shows again unless the owner accepts the new one.
        _rowLayout->invalidate();
        _rowLayout->activate();
        // The slot is a gap in the old order, not the final position: moving number 0 to slot 2
        // places it between numbers 1 and 2, where it ends up as number 1.
        if (slot != index && slot != index + 1)
            Q_EMIT reorderRequested(index, slot);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
