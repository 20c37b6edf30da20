/*
 * Lets the writer of a post choose who may see it and under which verified role it appears.
 * present() pushes the current user, visibility and role into the chips and is also what the menus
 * read to mark the current entry. A click on a chip opens a popup menu, and the choice leaves as a
 * signal without changing the chip. The owner has to call present() again for the new choice to
 * show. When editing, there is no identity chip and the identity hint stays hidden.
 */
#include "screens/post/composer_post_options.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/overlays/popup_menu.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/composer/create_post_notifier.h"
#include "providers/composer/post_visibility_option.h"
#include "screens/post/selector_chip.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Every value other than "public", including one not known here, gets the people icon.
QString audienceIcon(const QString &visibility)
{
    return visibility == QLatin1String("public") ? QStringLiteral("assets/icons/public.svg")
                                                 : QStringLiteral("assets/icons/people_outlined.svg");
}

QIcon marked(bool current)
{
    return current ? QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/check.svg"), {18, 18}, AppColors::accent()))
                   : QIcon();
}

// Opens the menu 4 pixels below the anchor's lower left corner and passes on its result. The items
// are taken by value so that they live in the coroutine's frame and do not depend on the caller's
// list.
QCoro::Task<std::optional<QString>> openBelow(QWidget *anchor, QList<PopupMenuItem> items)
{
    QCoro::Task<std::optional<QString>> choosing =
        PopupMenu::open(anchor, anchor->mapToGlobal(QPoint(0, anchor->height() + 4)), items);
    co_return co_await std::move(choosing);
}

} // namespace

// Menu value standing for "show no identity". It keeps that choice apart from a menu that returns
// nothing, and it is turned into an empty optional before roleChosen is emitted.
const QString ComposerPostOptions::hideIdentity = QStringLiteral("__hide_identity__");

ComposerPostOptions::ComposerPostOptions(bool editing, QWidget *parent)
    : QWidget(parent), _editing(editing), _title(new PlainLabel(QStringLiteral("以什么身份发布"))), _hint(new QWidget),
      _apply(new TextButton(QStringLiteral("申请身份认证"))),
      _audience(new SelectorChip(audienceIcon(QStringLiteral("public")), PostVisibilityOption::labelFor({})))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    setFontStyle(_title, 15, QFont::Bold);
    layout->addWidget(_title);

    auto *hintLayout = new QHBoxLayout(_hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(6);
    auto *hintText = new PlainLabel(QStringLiteral("认证身份可让你的作品更可信"));
    hintText->setObjectName(QStringLiteral("composer_identity_hint_text"));
    setFontStyle(hintText, 13);
    hintLayout->addWidget(hintText);
    _apply->setTextStyle(13, QFont::DemiBold);
    hintLayout->addWidget(_apply);
    hintLayout->addStretch(1);
    layout->addWidget(_hint);
    connect(_apply, &QAbstractButton::clicked, this, &ComposerPostOptions::applyIdentityRequested);

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    _audience->setObjectName(QStringLiteral("composer_audience_chip"));
    flow->addWidget(_audience);
    connect(_audience, &QAbstractButton::clicked, this, &ComposerPostOptions::openAudienceMenu);
    // _identity is created only for a new post, which is why present() checks it before setting
    // its label.
    if (!_editing) {
        _identity =
            new SelectorChip(QStringLiteral("assets/icons/verified_outlined.svg"), QStringLiteral("不展示身份"));
        _identity->setObjectName(QStringLiteral("composer_identity_chip"));
        flow->addWidget(_identity);
        connect(_identity, &QAbstractButton::clicked, this, &ComposerPostOptions::openIdentityMenu);
    }
    layout->addWidget(chips);
    // Stays hidden until present() knows whether the user has a verified role.
    _hint->hide();

    followTheme(this, [this, hintText] {
        setTextColor(_title, &AppColors::textPrimary);
        setTextColor(hintText, &AppColors::textSecondary);
    });
}

QString ComposerPostOptions::roleLabel(const User &user, const QString &roleType)
{
    // A role without a label of its own is shown by its raw type.
    return CreatePostNotifier::roleLabelFor(user, roleType).value_or(roleType);
}

void ComposerPostOptions::present(const std::shared_ptr<const User> &user, const QString &visibility,
                                  const std::optional<QString> &roleType)
{
    _user = user;
    _visibility = visibility;
    _roleType = roleType;
    // The invitation to apply appears only for a new post, and only when there is no user or the
    // user has no verified role.
    _hint->setVisible(!_editing && (!user || user->verifiedRoles.isEmpty()));
    _audience->setIcon(audienceIcon(visibility));
    _audience->setLabel(PostVisibilityOption::labelFor(visibility));
    if (_identity)
        _identity->setLabel(roleType && user ? roleLabel(*user, *roleType)
                                             : roleType.value_or(QStringLiteral("不展示身份")));
}

void ComposerPostOptions::openAudienceMenu()
{
    QList<PopupMenuItem> items;
    for (const PostVisibilityOption &option : PostVisibilityOption::all())
        items.append({option.value, option.label, marked(option.value == _visibility)});
    QPointer<ComposerPostOptions> self(this);
    // The pointer and the task are parameters, not captures, because a coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at the end of
    // this statement.
    startDetached(
        [](QPointer<ComposerPostOptions> self, QCoro::Task<std::optional<QString>> choosing) -> QCoro::Task<> {
            const std::optional<QString> chosen = co_await std::move(choosing);
            // The widget may have been destroyed while the menu was open, which makes the QPointer
            // null. An empty result emits nothing, so the visibility stays as it was.
            if (self && chosen)
                Q_EMIT self->visibilityChosen(*chosen);
        }(self, openBelow(_audience, items)),
        QStringLiteral("composer audience"));
}

void ComposerPostOptions::openIdentityMenu()
{
    // This entry is present even without a user, and it carries the check mark while no role is
    // set.
    QList<PopupMenuItem> items{{hideIdentity, QStringLiteral("不展示身份"), marked(!_roleType)}};
    if (_user) {
        for (qsizetype index = 0; index < _user->verifiedRoles.size(); ++index) {
            const QString &role = _user->verifiedRoles.at(index);
            // The label list may be shorter than the role list. With two roles and one label, the
            // second entry shows its raw role instead of reading past the end.
            const QString label = index < _user->verifiedRoleLabels.size() ? _user->verifiedRoleLabels.at(index) : role;
            items.append({role, label, marked(_roleType == role)});
        }
    }
    QPointer<ComposerPostOptions> self(this);
    startDetached(
        [](QPointer<ComposerPostOptions> self, QCoro::Task<std::optional<QString>> choosing) -> QCoro::Task<> {
            const std::optional<QString> chosen = co_await std::move(choosing);
            if (!self || !chosen)
                co_return;
            // An empty optional tells the owner to show no identity; any other value is the role
            // type itself, not its label.
            Q_EMIT self->roleChosen(*chosen == hideIdentity ? std::nullopt : std::optional<QString>(*chosen));
        }(self, openBelow(_identity, items)),
        QStringLiteral("composer identity"));
}
