#include "screens/home/wide_navigation_column.h"

#include "config/theme_palette.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/home/home_menu.h"
#include "screens/home/home_tabs.h"
#include "screens/home/user_summary.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor badgeColor = QColor::fromRgba(0xFFF91880);
constexpr int userAvatarRadius = 20;

// The heights of the column's rows: in full, and closed up for a short window.
struct RowHeights {
    int tab;
    int menu;
    int logout;
    int compose;
    int user;
};
constexpr RowHeights fullRows{48, 42, 42, 44, 60};
constexpr RowHeights packedRows{34, 30, 32, 36, 44};
constexpr QMargins columnMargins{12, 12, 12, 8};
constexpr int columnSpacing = 4;
constexpr int menuGap = 6;

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

// A flat button whose content is laid out by hand.
QPushButton *rowButton(const QString &key, int height, const QString &accessibleName)
{
    auto *button = new QPushButton;
    button->setObjectName(key);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(accessibleName);
    button->setFlat(true);
    return button;
}

QColor highlight()
{
    QColor shade = AppColors::accent();
    shade.setAlphaF(0.1f);
    return shade;
}

QString rowStyle(const QString &key, const QColor &background)
{
    return QStringLiteral("QPushButton#%1 { border: none; border-radius: 10px; background: %2; }"
                          "QPushButton#%1:hover { background: %3; }")
        .arg(key, background.isValid() ? background.name(QColor::HexArgb) : QStringLiteral("transparent"),
             AppColors::surface().name());
}

} // namespace

WideNavigationColumn::WideNavigationColumn(const QList<WideNavigationMenuItem> &menuItems, QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(columnWidth);
    setAutoFillBackground(true);

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    for (int i = 0; i < HomeTabs::count; ++i) {
        _tabs.append(buildNavigationItem(i));
        listLayout->addWidget(_tabs.constLast().button);
    }
    listLayout->addSpacing(menuGap);
    listLayout->addWidget(buildDivider());
    listLayout->addSpacing(menuGap);
    for (const WideNavigationMenuItem &item : menuItems) {
        _menu.append(buildMenuItem(item));
        listLayout->addWidget(_menu.constLast().button);
    }
    listLayout->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(columnMargins);
    column->setSpacing(columnSpacing);
    _title = buildTitle();
    column->addWidget(_title);
    column->addWidget(scroll, 1);
    _logout = buildLogoutButton();
    column->addWidget(_logout);
    _compose = buildComposeButton();
    column->addWidget(_compose);
    column->addWidget(buildDivider());
    column->addWidget(buildUserEntry());
    followTheme(this, [this] { applyColours(); });
}

void WideNavigationColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setPacked(height() < heightFor(false));
}

// Title, list, sign-out, compose, divider and user entry, one below the other.
int WideNavigationColumn::heightFor(bool packed) const
{
    const RowHeights &rows = packed ? packedRows : fullRows;
    const int list = int(_tabs.size()) * rows.tab + 2 * menuGap + 1 + int(_menu.size()) * rows.menu;
    return columnMargins.top() + columnMargins.bottom() + 5 * columnSpacing + _title->sizeHint().height() + list
           + rows.logout + rows.compose + 1 + rows.user;
}

void WideNavigationColumn::setPacked(bool packed)
{
    if (packed == _packed)
        return;
    _packed = packed;
    const RowHeights &rows = packed ? packedRows : fullRows;
    for (const TabEntry &entry : std::as_const(_tabs))
        entry.button->setFixedHeight(rows.tab);
    for (const MenuEntry &entry : std::as_const(_menu))
        entry.button->setFixedHeight(rows.menu);
    _logout->setFixedHeight(rows.logout);
    _compose->setFixedHeight(rows.compose);
    _userEntry->setFixedHeight(rows.user);
}

void WideNavigationColumn::setCurrentIndex(int index)
{
    _currentIndex = index;
    refreshTabs();
}

void WideNavigationColumn::setCurrentMenu(const std::optional<QString> &id)
{
    _currentMenu = id;
    refreshTabs();
    refreshMenu();
}

void WideNavigationColumn::setUnreadMessages(int count)
{
    _unreadMessages = count;
    refreshTabs();
}

void WideNavigationColumn::setFriendRequestCount(int count)
{
    for (const MenuEntry &entry : std::as_const(_menu))
        entry.badge->setText(entry.showsBadge && count > 0 ? HomeTabs::formatBadgeCount(count) : QString());
}

void WideNavigationColumn::setUser(const std::optional<User> &user)
{
    _userName->setText(UserSummary::name(user));
    _userHandle->setText(UserSummary::handle(user));
    auto *row = static_cast<QHBoxLayout *>(_userEntry->layout());
    if (QLayoutItem *old = row->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    AvatarView *avatar = UserSummary::avatar(user, userAvatarRadius);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->insertWidget(0, avatar);
}

QPushButton *WideNavigationColumn::tabEntry(int index) const
{
    return index >= 0 && index < _tabs.size() ? _tabs[index].button : nullptr;
}

QPushButton *WideNavigationColumn::menuEntry(const QString &id) const
{
    for (const MenuEntry &entry : _menu)
        if (entry.id == id)
            return entry.button;
    return nullptr;
}

SvgIconView *WideNavigationColumn::tabIcon(int index) const
{
    return index >= 0 && index < _tabs.size() ? _tabs[index].icon : nullptr;
}

Badge *WideNavigationColumn::tabBadge(int index) const
{
    return index >= 0 && index < _tabs.size() ? _tabs[index].badge : nullptr;
}

Badge *WideNavigationColumn::menuBadge(const QString &id) const
{
    for (const MenuEntry &entry : _menu)
        if (entry.id == id)
            return entry.badge;
    return nullptr;
}

QWidget *WideNavigationColumn::buildTitle()
{
    QLabel *title = label(QStringLiteral("karvo"), 24, QFont::ExtraBold);
    setTextColor(title, &AppColors::accent);
    title->setContentsMargins(12, 0, 0, 8);
    return title;
}

WideNavigationColumn::TabEntry WideNavigationColumn::buildNavigationItem(int index)
{
    const HomeTab &tab = HomeTabs::all().at(index);
    QPushButton *button = rowButton(QStringLiteral("wide_navigation_%1").arg(index), fullRows.tab, tab.label);
    button->setCheckable(true);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(14);
    auto *icon = new SvgIconView(tab.unselectedAsset, {24, 24});
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *text = label(tab.label, 15, QFont::Medium);
    auto *badge = new Badge(badgeColor);
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    connect(button, &QPushButton::clicked, this, [this, index] { Q_EMIT tabSelected(index); });
    return {button, icon, text, badge};
}

WideNavigationColumn::MenuEntry WideNavigationColumn::buildMenuItem(const WideNavigationMenuItem &item)
{
    const QString key = QStringLiteral("wide_menu_") + item.id;
    QPushButton *button = rowButton(key, fullRows.menu, item.label);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(14);
    auto *icon = new SvgIconView(item.icon, {21, 21});
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *text = label(item.label, 14, QFont::Medium);
    text->setMinimumWidth(0);
    auto *badge = new Badge(badgeColor);
    badge->setMinimumWidth(20);
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    connect(button, &QPushButton::clicked, this, [this, id = item.id] { Q_EMIT menuSelected(id); });
    return {item.id, item.showsBadge, button, icon, text, badge};
}

QPushButton *WideNavigationColumn::buildLogoutButton()
{
    const QColor color = QColor::fromRgba(0xFFF91880);
    QPushButton *button =
        rowButton(QStringLiteral("wide_navigation_logout"), fullRows.logout, QStringLiteral("退出登录"));
    button->setText(QStringLiteral("退出登录"));
    button->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/logout.svg"), {21, 21}, color, devicePixelRatioF())));
    button->setStyleSheet(QStringLiteral("QPushButton#wide_navigation_logout { border: none; text-align: left;"
                                         " padding-left: 12px; color: %1; font-size: 14px; }")
                              .arg(color.name()));
    connect(button, &QPushButton::clicked, this, &WideNavigationColumn::logoutRequested);
    return button;
}

QPushButton *WideNavigationColumn::buildComposeButton()
{
    QPushButton *button =
        rowButton(QStringLiteral("wide_navigation_compose"), fullRows.compose, QStringLiteral("发布"));
    button->setText(QStringLiteral("发布"));
    button->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/edit.svg"), {20, 20}, Qt::white, devicePixelRatioF())));
    button->setStyleSheet(QStringLiteral("QPushButton#wide_navigation_compose { border: none; border-radius: 10px;"
                                         " background: %1; color: white; font-size: 15px; font-weight: 700; }")
                              .arg(AppColors::accent().name()));
    connect(button, &QPushButton::clicked, this, &WideNavigationColumn::composeRequested);
    return button;
}

QPushButton *WideNavigationColumn::buildUserEntry()
{
    _userEntry = rowButton(QStringLiteral("wide_navigation_user"), fullRows.user, QStringLiteral("打开我的主页"));
    auto *row = new QHBoxLayout(_userEntry);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(10);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _userName = label(QString(), 14, QFont::Bold);
    _userHandle = label(QString(), 13, QFont::Normal);
    names->addWidget(_userName);
    names->addWidget(_userHandle);
    _userEntry->setToolTip(QStringLiteral("打开我的主页"));
    _userMore = new SvgIconView(QStringLiteral("assets/icons/more_horiz.svg"), {20, 20});
    _userMore->setObjectName(QStringLiteral("userMore"));
    _userMore->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(new QWidget); // replaced by the avatar in setUser
    row->addLayout(names, 1);
    row->addWidget(_userMore);
    connect(_userEntry, &QPushButton::clicked, this, &WideNavigationColumn::profileRequested);
    setUser(std::nullopt);
    return _userEntry;
}

QFrame *WideNavigationColumn::buildDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    _dividers.append(line);
    return line;
}

void WideNavigationColumn::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    const QString dividerStyle = QStringLiteral("background: %1;").arg(AppColors::borderLight().name());
    for (QFrame *line : std::as_const(_dividers))
        line->setStyleSheet(dividerStyle);
    refreshMenu();
    _userEntry->setStyleSheet(rowStyle(_userEntry->objectName(), {}));
    setTextColor(_userName, &AppColors::textPrimary);
    setTextColor(_userHandle, &AppColors::textSecondary);
    _userMore->setTint(AppColors::textSecondary());
    refreshTabs();
}

void WideNavigationColumn::refreshMenu()
{
    for (const MenuEntry &entry : std::as_const(_menu)) {
        const bool current = entry.id == _currentMenu;
        entry.button->setStyleSheet(rowStyle(entry.button->objectName(), current ? highlight() : QColor()));
        entry.icon->setTint(current ? AppColors::accent() : AppColors::textSecondary());
        setTextColor(entry.label, current ? &AppColors::accent : &AppColors::textPrimary);
    }
}

// A tab is highlighted while no page of the menu is on show.
void WideNavigationColumn::refreshTabs()
{
    const QColor secondary = AppColors::textSecondary();
    for (int i = 0; i < _tabs.size(); ++i) {
        const TabEntry &entry = _tabs[i];
        const bool current = i == _currentIndex && !_currentMenu;
        const HomeTab &tab = HomeTabs::all().at(i);
        entry.button->setChecked(current);
        entry.button->setStyleSheet(rowStyle(entry.button->objectName(), current ? highlight() : QColor()));
        entry.icon->setAsset(current ? tab.selectedAsset : tab.unselectedAsset);
        entry.icon->setTint(current ? AppColors::accent() : secondary);
        QFont font = entry.label->font();
        font.setWeight(current ? QFont::Bold : QFont::Medium);
        entry.label->setFont(font);
        setTextColor(entry.label, current ? &AppColors::accent : &AppColors::textSecondary);
        const bool badged = i == HomeTabs::messages && _unreadMessages > 0;
        entry.badge->setText(badged ? HomeTabs::formatBadgeCount(_unreadMessages) : QString());
    }
}
