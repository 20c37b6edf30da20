/*
 * Lays out the signed-in user, the shared menu entries, and settings and sign-out at the bottom,
 * then keeps them current. The constructor builds the widgets and collects them in _lines and
 * _entries; two provider subscriptions feed showSession() and showFriendRequests(), and
 * applyColours() restyles the collected widgets for the theme. Clicks leave as menuSelected() or
 * logoutRequested().
 */
#include "screens/home/home_drawer.h"

#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/profile/pending_friend_requests.h"
#include "screens/home/home_menu.h"
#include "screens/home/shell_session.h"
#include "screens/home/user_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// fromRgba() reads the value as AARRGGBB, so the leading FF makes it opaque.
const QColor HomeDrawer::signOutColor = QColor::fromRgba(0xFFF91880);

namespace {

constexpr int avatarRadius = 22;
const QString logoutId = QStringLiteral("logout");

} // namespace

HomeDrawer::HomeDrawer(ProviderContainer &container, QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(thinLine());
    for (const WideNavigationMenuItem &item : HomeMenu::items())
        if (item.id != QStringLiteral("settings"))
            addEntry(column, item.id, item.label, item.icon);
    column->addStretch();
    column->addWidget(thinLine());
    // Relies on settings being the last menu item. An item added after it would appear twice, here
    // and in the loop, and settings not at all.
    const WideNavigationMenuItem &settings = HomeMenu::items().constLast();
    addEntry(column, settings.id, settings.label, settings.icon);
    addEntry(column, logoutId, QStringLiteral("退出登录"), QStringLiteral("assets/icons/logout.svg"), signOutColor);

    // Subscribed only once the widgets exist, because showSession() uses the header and its labels
    // and showFriendRequests() the badge made in addEntry().
    _session = container.listen(
        shellSessionProvider, [this](const ShellSession &session) { showSession(session); }, true);
    _pendingRequests = container.listen(
        pendingFriendRequestsProvider,
        [this](const PendingFriendRequests &pending) { showFriendRequests(pending.count()); }, true);
    followTheme(this, [this] { applyColours(); });
}

QPushButton *HomeDrawer::entry(const QString &id) const
{
    // addEntry() sets the same name; an unknown id gives null.
    return findChild<QPushButton *>(QStringLiteral("drawer_") + id);
}

QWidget *HomeDrawer::buildHeader()
{
    _header = new QWidget;
    auto *layout = new QVBoxLayout(_header);
    layout->setContentsMargins(20, 24, 20, 16);
    layout->setSpacing(6);
    _name = new QLabel;
    // Without this QLabel would guess the format and could render a name that contains markup as
    // rich text.
    _name->setTextFormat(Qt::PlainText);
    QFont bold = _name->font();
    bold.setPixelSize(17);
    bold.setWeight(QFont::Bold);
    _name->setFont(bold);
    _handle = new QLabel;
    _handle->setTextFormat(Qt::PlainText);
    layout->addWidget(_name);
    layout->addWidget(_handle);
    return _header;
}

QFrame *HomeDrawer::thinLine()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    _lines.append(line);
    return line;
}

QPushButton *HomeDrawer::addEntry(QBoxLayout *layout, const QString &id, const QString &label, const QString &icon,
                                  std::optional<QColor> fixedColour)
{
    auto *button = new QPushButton(label);
    button->setObjectName(QStringLiteral("drawer_") + id);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize({24, 24});
    button->setMinimumHeight(48);
    // colourEntry() needs the icon path again whenever the colours change, so it is kept with the
    // button.
    _entries.append({button, icon, fixedColour});
    // showFriendRequests() needs this badge, so the menu has to keep an entry with this id.
    if (id == QStringLiteral("friend-requests")) {
        auto *row = new QHBoxLayout(button);
        row->setContentsMargins(0, 0, 20, 0);
        row->addStretch();
        _friendRequests = new Badge(signOutColor);
        row->addWidget(_friendRequests, 0, Qt::AlignVCenter);
    }
    layout->addWidget(button);
    // The handler copies id, since the reference may not outlast this call.
    connect(button, &QPushButton::clicked, this, [this, id] {
        if (id == logoutId)
            Q_EMIT logoutRequested();
        else
            Q_EMIT menuSelected(id);
    });
    return button;
}

// The drawer is black or white rather than the page background.
void HomeDrawer::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::isDark() ? Qt::black : Qt::white);
    setPalette(palette);
    QPalette secondary = _handle->palette();
    secondary.setColor(QPalette::WindowText, AppColors::textSecondary());
    _handle->setPalette(secondary);
    const QString lineStyle = QStringLiteral("background: %1;").arg(AppColors::borderLight().name());
    for (QFrame *line : std::as_const(_lines))
        line->setStyleSheet(lineStyle);
    for (const Entry &entry : std::as_const(_entries))
        colourEntry(entry);
}

void HomeDrawer::colourEntry(const Entry &entry)
{
    const QColor color = entry.fixedColour.value_or(AppColors::textPrimary());
    // The colour is drawn into the pixmap, so a theme change needs a new icon as well as a new
    // style sheet.
    entry.button->setIcon(QIcon(SvgIcon::pixmap(entry.icon, {24, 24}, color, devicePixelRatioF())));
    entry.button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 20px; border: none;"
                                               " font-size: 15px; color: %1; }"
                                               "QPushButton:hover { background: %2; }")
                                    .arg(color.name(), AppColors::surface().name()));
}

void HomeDrawer::showFriendRequests(int count)
{
    // A count of 3 gives the text "3"; 0 or less gives an empty one.
    _friendRequests->setText(count > 0 ? QString::number(count) : QString());
}

void HomeDrawer::showSession(const ShellSession &session)
{
    _name->setText(UserSummary::name(session.user));
    _handle->setText(UserSummary::handle(session.user));
    // Deleting the old avatar at once also takes it out of the layout. It happens before the new
    // one is inserted, since findChild() could otherwise return the new one.
    if (auto *old = _header->findChild<AvatarView *>())
        delete old;
    static_cast<QVBoxLayout *>(_header->layout())->insertWidget(0, UserSummary::avatar(session.user, avatarRadius));
}
