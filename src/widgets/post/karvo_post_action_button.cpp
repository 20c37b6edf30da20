/*
 * Puts an icon and a count label in a fixed-size row and turns a left press, followed by a release
 * inside the button, into one call of the tap action. While no colour is set, color() asks the
 * theme on every call, so a theme change needs no stored value to be replaced. The _pressed flag
 * links the mouse handlers to painting: the splash shows from an accepted press until the release.
 */
#include "widgets/post/karvo_post_action_button.h"

#include "config/theme_palette.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "widgets/post/karvo_compact_count.h"
#include "widgets/post/karvo_svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int iconSize = 18;
constexpr int countPixelSize = 13;

} // namespace

KarvoPostActionButton::KarvoPostActionButton(const QString &svgPath, qint64 count, std::optional<QColor> color,
                                             std::function<void()> onTap, IconBuilder iconBuilder, QWidget *parent)
    : QWidget(parent), _color(std::move(color)), _onTap(std::move(onTap)), _count(new PlainLabel(this))
{
    auto *plain = new KarvoSvgIcon(svgPath, iconSize, _color, this);
    _icon = plain;
    if (iconBuilder) {
        // A built view must be a different widget from the plain icon, which is deleted here; the
        // builder may not keep that pointer either. Reparenting makes the button own the new view.
        if (QWidget *built = iconBuilder(plain)) {
            built->setParent(this);
            delete plain;
            _icon = built;
        }
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    setFontStyle(_count, countPixelSize);
    row->addWidget(_count, 0, Qt::AlignVCenter);
    setCount(count);
    // The bare icon needs 18 + 8 + 8 = 34 each way, so without a count it is this minimum that
    // sets the size.
    setMinimumSize(44, 40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    applyColor();
}

QString KarvoPostActionButton::countText() const
{
    return _count->text();
}

void KarvoPostActionButton::setCount(qint64 count)
{
    _count->setText(formatKarvoCompactCount(count));
    // Counts below 1 format to an empty text. The hidden label then drops out of the layout,
    // together with the spacing before it.
    _count->setVisible(!_count->text().isEmpty());
}

void KarvoPostActionButton::setColor(std::optional<QColor> color)
{
    _color = std::move(color);
    applyColor();
}

QColor KarvoPostActionButton::color() const
{
    return _color.value_or(AppColors::textSecondary());
}

// The count keeps the button's colour through every change of the look
// (the neutral colour is the look's) and every re-style of the count.
void KarvoPostActionButton::applyColor()
{
    setTextColor(_count, [this] { return color(); });
}

void KarvoPostActionButton::changeEvent(QEvent *event)
{
    // The icon paints in the neutral colour of the current palette.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        _icon->update();
    QWidget::changeEvent(event);
}

void KarvoPostActionButton::mousePressEvent(QMouseEvent *event)
{
    // The base class ignores the press, so it travels on to the parent widget.
    if (!_onTap || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    update();
    event->accept();
}

void KarvoPostActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    update();
    event->accept();
    // Letting go outside the button cancels the tap. The flag is reset and the repaint requested
    // before the callback, so no member is used after it returns.
    if (rect().contains(event->position().toPoint()))
        _onTap();
}

void KarvoPostActionButton::paintEvent(QPaintEvent *)
{
    if (!_pressed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor splash = color();
    splash.setAlphaF(0.12);
    painter.setBrush(splash);
    // At the minimum height of 40 a radius of 20 makes the ends half circles.
    painter.drawRoundedRect(QRectF(rect()), 20, 20);
}
