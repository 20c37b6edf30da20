/*
 * Lays out a leading slot, the avatar's slot, the field and a trailing view in one row, and folds
 * the avatar away by animating its slot's width. Text changes, focus events and presses all end in
 * syncAvatar(), which starts a slide only when the wanted state differs from _showAvatar. An event
 * filter on the field keeps _userFocus, the flag that tells focus the user took from focus a page
 * gave. The same filter sits on the suffix action's button and runs the action on the press.
 */
#include "widgets/header/karvo_header_search_bar.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/focus_origin.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/header/karvo_header_avatar.h"

#include <QAbstractButton>
#include <QAction>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace {

constexpr int fieldHeight = 40;
// The avatar's diameter and the gap after it: 2 * 18 + 12 = 48 pixels.
constexpr int slotWidth = 2 * KarvoHeaderAvatar::radius + KarvoHeaderSearchBar::avatarGap;

} // namespace

KarvoHeaderSearchBar::KarvoHeaderSearchBar(const QString &hintText, QWidget *parent)
    : QWidget(parent), _avatar(new KarvoHeaderAvatar), _leadingSlot(new QWidget), _avatarSlot(new QWidget),
      _field(new QLineEdit), _slide(new QVariantAnimation(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(0);

    auto *leadingRow = new QHBoxLayout(_leadingSlot);
    // The 8 pixels to the avatar are a margin inside the slot, so hiding the slot removes the gap
    // along with the button.
    leadingRow->setContentsMargins(0, 0, 8, 0);
    leadingRow->setSpacing(0);
    _leadingSlot->hide();
    row->addWidget(_leadingSlot);

    auto *slotRow = new QHBoxLayout(_avatarSlot);
    slotRow->setContentsMargins(0, 0, 0, 0);
    slotRow->setSpacing(0);
    // The avatar keeps its fixed size while the slot narrows, so it is clipped at the slot's edge
    // and not squeezed.
    slotRow->addWidget(_avatar, 0, Qt::AlignLeft | Qt::AlignVCenter);
    slotRow->addStretch();
    _avatarSlot->setFixedWidth(slotWidth);
    row->addWidget(_avatarSlot);

    _field->setPlaceholderText(hintText);
    _field->setFixedHeight(fieldHeight);
    _field->setClearButtonEnabled(false);
    QFont font = _field->font();
    font.setPixelSize(15);
    _field->setFont(font);
    // The action starts with an empty icon; applyColours() draws it in the theme's colour.
    _searchIcon = _field->addAction(QIcon(), QLineEdit::LeadingPosition);
    _searchIcon->setToolTip(QStringLiteral("搜索"));
    _field->setFocusPolicy(Qt::ClickFocus); // never the first widget to take the focus when a page opens
    _field->installEventFilter(this);
    row->addWidget(_field, 1);

    _slide->setDuration(slideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    // The field has the row's only stretch, so it takes up each pixel the slot gives away.
    connect(_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &width) { _avatarSlot->setFixedWidth(width.toInt()); });
    // textChanged also fires when the owner sets the text through field(), so the avatar follows
    // that as well.
    connect(_field, &QLineEdit::textChanged, this, &KarvoHeaderSearchBar::syncAvatar);
    connect(_field, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(_field->text()); });
    connect(_avatar, &KarvoHeaderAvatar::tapped, this, &KarvoHeaderSearchBar::avatarTapped);
    followTheme(this, [this] { applyColours(); });
}

void KarvoHeaderSearchBar::setUser(const std::optional<User> &user)
{
    _avatar->setUser(user);
}

void KarvoHeaderSearchBar::setAvatarTappable(bool tappable)
{
    _avatar->setTappable(tappable);
}

void KarvoHeaderSearchBar::setSuffix(QAction *action)
{
    _field->addAction(action, QLineEdit::TrailingPosition);
    // The line edit makes the button for the action inside addAction(), so the search has to come
    // after that call. The action's associated objects include the field too; the cast picks out
    // the button.
    for (QObject *shown : action->associatedObjects()) {
        if (auto *button = qobject_cast<QAbstractButton *>(shown))
            button->installEventFilter(this);
    }
}

void KarvoHeaderSearchBar::setLeading(QWidget *leading)
{
    _leadingSlot->layout()->addWidget(leading);
}

void KarvoHeaderSearchBar::setTrailing(QWidget *trailing)
{
    layout()->addWidget(trailing);
}

void KarvoHeaderSearchBar::setLeadingShown(bool shown)
{
    _leadingSlot->setVisible(shown);
}

// Watches two kinds of objects: the field, for focus changes and presses, and the buttons inside
// it, for left presses. Events of the field pass on to it after the bookkeeping; a left press on a
// button ends here.
bool KarvoHeaderSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus coming back from a menu or another window may not count as the user's move, so a
        // flag that is already set stays set.
        if (event->type() == QEvent::FocusIn)
            _userFocus = _userFocus || FocusOrigin::isUsersMove(reason);
        else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            _userFocus = false; // a menu over the field or another window takes it only for a while
        syncAvatar();
        applyColours();
        Q_EMIT focusChanged(event->type() == QEvent::FocusIn, reason);
    }
    // A click into a field that already has the focus brings no FocusIn, so the press itself has
    // to mark the focus as the user's.
    if (watched == _field && event->type() == QEvent::MouseButtonPress) {
        _userFocus = true;
        syncAvatar();
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && button->parent() == _field) {
            const QList<QAction *> actions = _field->actions();
            // Finds the action by its button and triggers it. Returning true keeps the press from
            // the button, which therefore never goes down and does not trigger the action a second
            // time on release.
            for (QAction *action : actions) {
                if (action->associatedObjects().contains(button))
                    action->trigger();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KarvoHeaderSearchBar::syncAvatar()
{
    // Spaces alone count as empty. With focus given by the page and the text "  ", _userFocus is
    // false and the avatar stays; after a click into the field it goes.
    const bool show = !(_userFocus && _field->hasFocus()) && _field->text().trimmed().isEmpty();
    if (show == _showAvatar)
        return;
    _showAvatar = show;
    // start() does nothing on a running animation, so the old slide is stopped first. The new one
    // begins at the slot's present width: turned round at 20 pixels, it runs from 20 back to 48
    // without a jump.
    _slide->stop();
    _slide->setStartValue(_avatarSlot->width());
    _slide->setEndValue(show ? slotWidth : 0);
    _slide->start();
}

void KarvoHeaderSearchBar::applyColours()
{
    _searchIcon->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/search.svg"), QSize(20, 20), AppColors::textSecondary())));
    QColor focusBorder = AppColors::accent();
    focusBorder.setAlphaF(0.35f);
    // HexArgb keeps the 35% opacity, which the plain colour name would drop. The unfocused border
    // is transparent but still 1 pixel wide, so the text does not shift when the focus comes or
    // goes.
    const QString border = _field->hasFocus() ? QStringLiteral("1px solid %1").arg(focusBorder.name(QColor::HexArgb))
                                              : QStringLiteral("1px solid transparent");
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: %3; border-radius: %4px;"
                                         " padding: 0 8px; }")
                              .arg(AppColors::surface().name(), AppColors::textPrimary().name(), border)
                              .arg(fieldHeight / 2));
}
