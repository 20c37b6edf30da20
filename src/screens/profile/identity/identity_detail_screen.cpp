/*
 * Builds a read-only page for one identity application, all in the constructor: a status card, the
 * submitted material, feedback if there is any, and a button if the status allows another attempt.
 * Everything is read from the copy the page owns. statusText() and actionText() turn a status into
 * words without needing a page, and the second also decides whether the button exists. Pressing it
 * runs reapply(), which pushes the application form with the same role name.
 */
#include "screens/profile/identity/identity_detail_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/profile/identity/identity_application_screen.h"
#include "screens/profile/identity/identity_page_parts.h"
#include "widgets/identity/identity_badge.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Makes the wrapping, mouse-selectable label used in the card and the fields. The colour comes in
// as a function because the theme callback calls it anew on each run; a fixed QColor would keep
// the old theme's shade.
PlainLabel *styledText(const QString &text, int size, QFont::Weight weight, std::function<QColor()> color,
                       QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFontStyle(label, size, weight);
    followTheme(label, [label, color] { setTextColor(label, color()); });
    return label;
}

} // namespace

IdentityDetailScreen::IdentityDetailScreen(IdentityApplication application, QWidget *parent)
    : QWidget(parent), _application(std::move(application))
{
    setObjectName(QStringLiteral("identityDetailScreen"));
    auto *body = new ScrollingFormColumn(QMargins(16, 16, 16, 24), false);
    QVBoxLayout *column = body->column();
    column->addWidget(_buildStatusHero());
    column->addSpacing(18);
    column->addWidget(IdentityPageParts::sectionTitle(QStringLiteral("认证资料")));
    _info(column, QStringLiteral("认证说明"), _application.applicationText);
    _listInfo(column, QStringLiteral("作品链接"), _application.portfolioLinks);
    _listInfo(column, QStringLiteral("证明图片"), _application.proofImages);
    // A missing and an empty comment count alike, so the feedback heading never stands above a
    // bare "未填写".
    if (!_application.reviewComment.value_or(QString()).isEmpty()) {
        column->addSpacing(18);
        column->addWidget(IdentityPageParts::sectionTitle(QStringLiteral("审核反馈")));
        _info(column, QStringLiteral("原因"), _application.reviewComment);
    }
    if (const std::optional<QString> action = actionText(_application)) {
        column->addSpacing(24);
        _action = new PrimaryButton(*action);
        _action->setObjectName(QStringLiteral("identityDetailAction"));
        _action->setFixedHeight(48);
        connect(_action, &QAbstractButton::clicked, this, &IdentityDetailScreen::reapply);
        column->addWidget(_action);
    }
    IdentityPageParts::frame(this, _application.roleLabel, body);
}

QString IdentityDetailScreen::statusText(const IdentityApplication &application)
{
    // The first match wins; an application that is none of the three gets the neutral sentence at
    // the end.
    if (application.isVerified())
        return QStringLiteral("该身份已通过平台审核，可展示在主页和帖子中。");
    if (application.isPending())
        return QStringLiteral("你的申请正在审核，预计 1-3 个工作日完成。");
    if (application.isRejected())
        return QStringLiteral("你可以根据审核原因补充材料后重新申请。");
    return QStringLiteral("查看该身份当前状态和提交材料。");
}

std::optional<QString> IdentityDetailScreen::actionText(const IdentityApplication &application)
{
    // Asked before rejection, so an application answering yes to both would offer "补充材料".
    if (application.needsMoreInfo())
        return QStringLiteral("补充材料");
    if (application.isRejected())
        return QStringLiteral("重新申请");
    return std::nullopt;
}

QWidget *IdentityDetailScreen::_buildStatusHero()
{
    auto *hero = new QFrame;
    hero->setObjectName(QStringLiteral("identityStatusHero"));
    // The selector names this one frame; a bare rule would also draw the border and background on
    // the badge and labels inside it.
    followTheme(hero, [hero] {
        hero->setStyleSheet(QStringLiteral("#identityStatusHero { background: %1; border: 1px solid %2; "
                                           "border-radius: 22px; }")
                                .arg(AppColors::surface().name(), AppColors::borderLight().name()));
    });
    auto *column = new QVBoxLayout(hero);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(
        new IdentityBadge(_application.roleLabel, IdentityBadge::defaultPadding, QMargins(6, 0, 0, 0), hero));
    row->addSpacing(8);
    _statusLabel = styledText(
        _application.statusLabel(), 14, QFont::ExtraBold, [] { return AppColors::accent(); }, hero);
    // styledText() turned wrapping on. This short label shares its row with a stretch and could
    // otherwise break over two lines.
    _statusLabel->setWordWrap(false);
    row->addWidget(_statusLabel);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(12);
    _statusText = styledText(
        statusText(_application), 14, QFont::Normal, [] { return AppColors::textSecondary(); }, hero);
    column->addWidget(_statusText);
    return hero;
}

// Adds a caption with its value 4 px below. No value and an empty string both show "未填写". The
// labels start as children of the page, and adding them to the column hands them to the widget
// that layout belongs to.
void IdentityDetailScreen::_info(QVBoxLayout *column, const QString &label, const std::optional<QString> &value)
{
    const QString shown = value.value_or(QString());
    column->addSpacing(12);
    column->addWidget(styledText(
        label, 13, QFont::Normal, [] { return AppColors::textSecondary(); }, this));
    column->addSpacing(4);
    column->addWidget(styledText(
        shown.isEmpty() ? QStringLiteral("未填写") : shown, 14, QFont::Normal, [] { return AppColors::textPrimary(); },
        this));
}

// Puts all values into one label, a line each, so links a and b can be selected together as two
// lines. An empty list shows "未提交".
void IdentityDetailScreen::_listInfo(QVBoxLayout *column, const QString &label, const QStringList &values)
{
    column->addSpacing(12);
    column->addWidget(styledText(
        label, 13, QFont::Normal, [] { return AppColors::textSecondary(); }, this));
    column->addSpacing(4);
    column->addWidget(styledText(
        values.isEmpty() ? QStringLiteral("未提交") : values.join(QLatin1Char('\n')), 14, QFont::Normal,
        [] { return AppColors::textPrimary(); }, this));
}

void IdentityDetailScreen::reapply()
{
    // Without a navigator a press does nothing.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Copied so that the page builder holds its own value and does not reach back into this screen
    // when it runs.
    const std::optional<QString> roleName = _application.roleName;
    // The task from push() is moved into the parameter of a small coroutine and so lives in its
    // frame until it completes. The lambda captures nothing, because captures would belong to a
    // temporary closure that is gone once the coroutine suspends. The result of the push is
    // dropped.
    startDetached([](QCoro::Task<QVariant> pushing)
                      -> QCoro::Task<> { co_await std::move(pushing); }(navigator->push(std::make_unique<PageRoute>(
                          RouteSettings{},
                          [roleName] { return static_cast<QWidget *>(new IdentityApplicationScreen(roleName)); }))),
                  QStringLiteral("identity application"));
}
