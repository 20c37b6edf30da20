/*
 * Lays out one row and turns mouse and keyboard input into tap and long-press signals. A left
 * press starts a timer, and the release counts as a tap only if that timer has not fired. Hover,
 * press and focus are kept as state that the paint step reads to shade a tappable row. Colours
 * fixed by the caller are stored, so they survive the recolouring on a theme change.
 */
#include "screens/profile/settings/settings_tile.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int iconSize = 24;
constexpr int chevronSize = 20;
constexpr std::chrono::milliseconds longPressDelay{500};
} // namespace

SettingsTile::SettingsTile(const QString &icon, const QString &title, QWidget *parent)
    : QWidget(parent), _icon(new SvgIconView(icon, {iconSize, iconSize})), _title(new PlainLabel(title)),
      _subtitle(new PlainLabel), _row(new QHBoxLayout(this)), _hold(new QTimer(this))
{
    setMinimumHeight(56);
    setAttribute(Qt::WA_Hover);
    _row->setContentsMargins(16, 10, 16, 10);
    _row->setSpacing(16);
    _row->addWidget(_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    setFontStyle(_title, 16);
    _title->setWordWrap(true);
    setFontStyle(_subtitle, 13);
    _subtitle->setWordWrap(true);
    // Hidden until a text is set, so a row with only a title reserves no space for a second line.
    _subtitle->hide();
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _row->addLayout(texts, 1);

    _hold->setSingleShot(true);
    _hold->setInterval(longPressDelay);
    // Fires while the button is still down; the flag tells the later release not to count as a tap
    // as well.
    connect(_hold, &QTimer::timeout, this, [this] {
        _heldLong = true;
        Q_EMIT longPressed();
    });
    followTheme(this, [this] { applyColours(); });
}

void SettingsTile::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsTile::setIcon(const QString &asset)
{
    _icon->setAsset(asset);
}

void SettingsTile::setIconColor(const QColor &color)
{
    _iconColor = color;
    applyColours();
}

void SettingsTile::setTitleColor(const QColor &color)
{
    _titleColor = color;
    applyColours();
}

void SettingsTile::setTrailing(QWidget *trailing)
{
    // Deleting a widget also takes it out of the layout, and deleting null does nothing, so
    // passing null just clears the slot.
    delete _trailing;
    _trailing = trailing;
    if (_trailing)
        _row->addWidget(_trailing, 0, Qt::AlignVCenter);
}

void SettingsTile::setTappable(bool tappable)
{
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // An inert row takes no focus, so Tab skips it.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QString SettingsTile::title() const
{
    return _title->text();
}

QString SettingsTile::subtitle() const
{
    return _subtitle->text();
}

// The view has no parent yet; adding it to a layout, as setTrailing does, gives it one.
QWidget *SettingsTile::chevron(const std::optional<QColor> &color)
{
    auto *view = new SvgIconView(QStringLiteral("assets/icons/chevron_right.svg"), {chevronSize, chevronSize});
    view->setObjectName(QStringLiteral("chevron"));
    if (color)
        view->setTint(*color);
    else
        followTheme(view, [view] { view->setTint(AppColors::textTertiary()); });
    return view;
}

void SettingsTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    _heldLong = false;
    _hold->start();
    update();
}

void SettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed)
        return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    _hold->stop();
    update();
    // Released inside after 300 ms this is a tap; after 600 ms longPressed() has already gone out
    // at 500 ms and nothing more follows. Releasing outside the row cancels the tap.
    if (!_heldLong && _tappable && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void SettingsTile::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    Q_EMIT longPressed();
}

void SettingsTile::keyPressEvent(QKeyEvent *event)
{
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (activates && _tappable) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsTile::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsTile::leaveEvent(QEvent *event)
{
    _hovered = false;
    // Stops only the long press; the pressed state stays until the button is released.
    _hold->stop();
    update();
    QWidget::leaveEvent(event);
}

void SettingsTile::paintEvent(QPaintEvent *)
{
    if (!_tappable || !(_hovered || _pressed || hasFocus()))
        return;
    QPainter painter(this);
    QColor shade = AppColors::textPrimary();
    // 10 % while pressed, 5 % for hover or focus alone.
    shade.setAlphaF(_pressed ? 0.10 : 0.05);
    painter.fillRect(rect(), shade);
}

void SettingsTile::applyColours()
{
    _icon->setTint(_iconColor.value_or(AppColors::textPrimary()));
    setTextColor(_title, _titleColor.value_or(AppColors::textPrimary()));
    setTextColor(_subtitle, &AppColors::textSecondary);
}
