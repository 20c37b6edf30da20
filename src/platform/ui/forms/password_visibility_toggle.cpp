/*
 * Switches a line edit between masked and plain text from an action at its trailing end. Clicks
 * and outside calls both go through setObscured, which stores the state, applies it and then
 * signals; a theme change reruns only the applying.
 */
#include "platform/ui/forms/password_visibility_toggle.h"

#include "platform/ui/images/svg_icon.h"
#include "platform/ui/theme/theme_follower.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>

namespace {
constexpr int toggleIconSize = 20;
} // namespace

PasswordVisibilityToggle::PasswordVisibilityToggle(QLineEdit *edit)
    : QObject(edit), _edit(edit), _action(new QAction(edit))
{
    _action->setObjectName(QStringLiteral("passwordVisibility"));
    edit->addAction(_action, QLineEdit::TrailingPosition);
    connect(_action, &QAction::triggered, this, &PasswordVisibilityToggle::toggle);
    followTheme(this, [this] { apply(); });
}

void PasswordVisibilityToggle::setObscured(bool obscured)
{
    if (_obscured == obscured)
        return;
    _obscured = obscured;
    apply();
    Q_EMIT obscuredChanged(_obscured);
}

void PasswordVisibilityToggle::apply()
{
    _edit->setEchoMode(_obscured ? QLineEdit::Password : QLineEdit::Normal);
    const QString asset =
        _obscured ? QStringLiteral("assets/icons/eye_off.svg") : QStringLiteral("assets/icons/eye.svg");
    // The pixmap is drawn in the palette's colour of the moment, so it has to be rendered anew
    // after a theme change as well as after a toggle.
    _action->setIcon(
        QIcon(SvgIcon::pixmap(asset, {toggleIconSize, toggleIconSize},
                              _edit->palette().color(QPalette::PlaceholderText), _edit->devicePixelRatioF())));
    _action->setToolTip(_obscured ? tr("显示密码") : tr("隐藏密码"));
}
