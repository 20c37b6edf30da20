/*
 * Shows one application as an icon, two wrapping lines of text and a chevron. The application is
 * copied into the card and does not change afterwards: texts and icon shape are chosen once in the
 * constructor, while applyColours() works out the tint from the stored application again whenever
 * the theme asks for it. The status tests run in a fixed order, and the first that holds decides.
 */
#include "widgets/identity/identity_status_card.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Verified and pending have fixed texts; any other status shows the reviewer's comment. The
// general text replaces only an absent comment, so a present but empty one leaves the line empty.
QString subtitleOf(const IdentityApplication &application)
{
    if (application.isVerified())
        return QStringLiteral("可在主页和帖子中展示");
    if (application.isPending())
        return QStringLiteral("已提交申请，等待管理员审核");
    return application.reviewComment.value_or(QStringLiteral("查看认证状态和提交材料"));
}

QString iconAsset(const char *name)
{
    // "chevron_right" becomes "assets/icons/chevron_right.svg".
    return QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

} // namespace

IdentityStatusCard::IdentityStatusCard(IdentityApplication application, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), _application(std::move(application)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("identityStatusCard"));
    setCursor(Qt::PointingHandCursor);

    // The parameter has been moved from by now, so the body reads the member instead. The icon
    // gets its tint later, in applyColours().
    _icon = new SvgIconView(_statusIcon(_application), QSize(22, 22));
    _title = new PlainLabel(_application.roleLabel + QLatin1Char(' ') + _application.statusLabel());
    setFontStyle(_title, 15, QFont::Bold);
    _title->setWordWrap(true);
    _subtitle = new PlainLabel(subtitleOf(_application));
    setFontStyle(_subtitle, 13);
    _subtitle->setWordWrap(true);
    _chevron = new SvgIconView(iconAsset("chevron_right"), QSize(24, 24));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(_title);
    texts->addSpacing(6);
    texts->addWidget(_subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);
    row->addWidget(_icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    // The texts have the only stretch: they take the width left between icon and chevron and wrap
    // within it.
    row->addLayout(texts, 1);
    row->addWidget(_chevron, 0, Qt::AlignVCenter);
    followTheme(this, [this] { applyColours(); });
}

// Picks the tint for a status. Apart from verified, which follows the palette's accent, the
// colours are fixed and look the same in each theme. A status that matches no test gets the
// invalid colour, which applyColours() replaces.
QColor IdentityStatusCard::_statusColor(const IdentityApplication &application)
{
    if (application.isVerified())
        return AppColors::accent();
    if (application.isPending())
        return QColor(0xFF, 0x98, 0x00);
    if (application.needsMoreInfo())
        return QColor(0x9C, 0x27, 0xB0);
    if (application.isRejected())
        return QColor(0xF4, 0x43, 0x36);
    return {};
}

// Tests the statuses in the same order as _statusColor(); keep the two in step, or an icon could
// appear in another status's colour.
QString IdentityStatusCard::_statusIcon(const IdentityApplication &application)
{
    if (application.isVerified())
        return iconAsset("verified_outlined");
    if (application.isPending())
        return iconAsset("hourglass_empty");
    if (application.needsMoreInfo())
        return iconAsset("error_outline");
    if (application.isRejected())
        return iconAsset("cancel_outlined");
    return iconAsset("pause_circle_outlined");
}

void IdentityStatusCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release counts only inside the card, so dragging off it cancels the tap. The card must
    // outlive onTap, since the base handler still runs after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
    QFrame::mouseReleaseEvent(event);
}

void IdentityStatusCard::applyColours()
{
    const QColor status = _statusColor(_application);
    _icon->setTint(status.isValid() ? status : AppColors::textSecondary());
    _chevron->setTint(AppColors::textSecondary());
    setTextColor(_title, &AppColors::textPrimary);
    setTextColor(_subtitle, &AppColors::textSecondary);
    // Tied to the object name set in the constructor, so that the labels, which are QFrames as
    // well, get no box of their own.
    setStyleSheet(
        QStringLiteral("QFrame#identityStatusCard { background: %1; border: 1px solid %2; border-radius: 18px; }")
            .arg(AppColors::surface().name(), AppColors::borderLight().name()));
}
