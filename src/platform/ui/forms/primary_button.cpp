/*
 * Paints a rounded button by hand and lays a child progress ring over it while work is under way.
 * The busy flag drives the enabled state, the ring's visibility and the place where the keyboard
 * focus waits. Painting asks fillOpacity afresh, so changing the fade takes just a stored flag and
 * a repaint.
 */
#include "platform/ui/forms/primary_button.h"

#include "platform/ui/input/focus_origin.h"

#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/forms/progress_ring.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int defaultRing = 22;
constexpr qreal disabledOpacity = 0.5;
constexpr qreal fadedOpacity = 0.4;
} // namespace

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), _ring(new ProgressRing(this, defaultRing, 2))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(52);
    setLabelPixelSize(16);
    _ring->setColor(Qt::white);
    _ring->setFixedSize(defaultRing, defaultRing);
    _ring->hide();
}

void PrimaryButton::setBusy(bool busy)
{
    _busy = busy;
    // This comes before setEnabled because Qt moves the focus off a widget as it is disabled, and
    // hasFocus() would then be false.
    holdFocusWhileBusy(busy);
    setEnabled(!busy);
    _ring->setVisible(busy);
    placeRing();
    update();
}

void PrimaryButton::holdFocusWhileBusy(bool busy)
{
    if (busy && hasFocus() && parentWidget()) {
        _focusReason = FocusOrigin::isPointerFocus(this)                     ? Qt::MouseFocusReason
                       : window()->testAttribute(Qt::WA_KeyboardFocusChange) ? Qt::TabFocusReason
                                                                             : Qt::OtherFocusReason;
        _focusHolder = parentWidget();
        _focusHolder->setFocus(Qt::PopupFocusReason);
        return;
    }
    if (!busy && _focusHolder) {
        // The focus is taken back only if it still waits on the parent; when it has moved to
        // another control meanwhile, it stays there.
        const bool waiting = _focusHolder->hasFocus();
        _focusHolder = nullptr;
        if (waiting) {
            // A disabled widget cannot take the focus, so the button is enabled here, ahead of
            // setBusy's own call.
            setEnabled(true);
            setFocus(_focusReason);
        }
    }
}

void PrimaryButton::setFaded(bool faded)
{
    _faded = faded;
    update();
}

void PrimaryButton::setRingDiameter(int diameter)
{
    _ring->setFixedSize(diameter, diameter);
    placeRing();
}

void PrimaryButton::setCornerRadius(int radius)
{
    _cornerRadius = radius;
    update();
}

void PrimaryButton::setLabelPixelSize(int pixelSize)
{
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    setFont(font);
}

qreal PrimaryButton::fillOpacity() const
{
    // Disabled wins over faded: a button that is both is filled at 0.5, not 0.4.
    if (!isEnabled())
        return disabledOpacity;
    return _faded ? fadedOpacity : 1.0;
}

QSize PrimaryButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 48, height()};
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // At the height of 52 set in the constructor, a negative radius gives 26, a half circle at
    // each end.
    const qreal radius = _cornerRadius < 0 ? area.height() / 2 : _cornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    painter.setOpacity(fillOpacity());
    painter.fillPath(shape, palette().color(QPalette::Highlight));
    painter.setOpacity(1.0);
    FocusRing::paint(painter, this, Qt::white, radius);
    if (_busy)
        return;
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter, text());
}

void PrimaryButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeRing();
}

void PrimaryButton::placeRing()
{
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
}
