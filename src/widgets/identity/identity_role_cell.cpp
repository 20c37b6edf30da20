/*
 * Stacks a title, a subtitle of at most two lines and an action word in a bordered box that
 * behaves as one button. Its height follows from its width through heightForWidth(): 120 wide
 * gives 100 high. Colours are kept apart in applyColours() so that a theme change can set them
 * again.
 */
#include "widgets/identity/identity_role_cell.h"

#include "config/theme_palette.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QMouseEvent>
#include <QVBoxLayout>

IdentityRoleCell::IdentityRoleCell(const QString &title, const QString &subtitle, const QString &action,
                                   std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("identityRoleCell"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    _title = new PlainLabel(title);
    setFontStyle(_title, 14, QFont::Bold);
    _subtitle = new PlainLabel(subtitle);
    setFontStyle(_subtitle, 12);
    _subtitle->setWordWrap(true);
    _subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The cap is two lines of the label's own font, so the font has to be set before this.
    _subtitle->setMaximumHeight(2 * _subtitle->fontMetrics().lineSpacing());
    _action = new PlainLabel(action);
    setFontStyle(_action, 12, QFont::Bold);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    column->addWidget(_title);
    column->addSpacing(4);
    column->addWidget(_subtitle, 1);
    column->addWidget(_action);
    followTheme(this, [this] { applyColours(); });
}

void IdentityRoleCell::mouseReleaseEvent(QMouseEvent *event)
{
    // An empty onTap is skipped, since calling an empty std::function throws. The cell must
    // outlive the call, because the base handler runs after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
    QFrame::mouseReleaseEvent(event);
}

void IdentityRoleCell::applyColours()
{
    // The labels are QFrames too, so the rule names this object; a plain QFrame rule would draw
    // the box around each label as well.
    setStyleSheet(
        QStringLiteral("QFrame#identityRoleCell { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(AppColors::surface().name(), AppColors::borderLight().name()));
    setTextColor(_title, &AppColors::textPrimary);
    setTextColor(_subtitle, &AppColors::textSecondary);
    setTextColor(_action, &AppColors::accent);
}
