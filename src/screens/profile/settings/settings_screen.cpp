/*
 * Builds the settings page as cards of rows and keeps the changeable rows in step with their
 * sources. The layout is made in the constructor; the provider container is looked up at the first
 * show, which then subscribes the theme and update rows and loads the notification switches. The
 * switches draw from _values and _settingsLoaded, filled from the server or, failing that, from
 * local preferences. A change is shown at once, written to the preferences, sent to the server and
 * rolled back if refused. Coroutines guard what they use after a wait, since the page may be
 * closed by then.
 */
#include "screens/profile/settings/settings_screen.h"

#include "config/app_config.h"
#include "models/notification_settings.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/prefs/preferences_errors.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/images/image_cache.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/app_update/app_update_notifier.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"
#include "providers/theme/theme_notifier.h"
#include "routes/app_routes.h"
#include "screens/profile/settings/account_deletion_dialog.h"
#include "screens/profile/settings/account_dialog_look.h"
#include "screens/profile/settings/background_permission_guide_screen.h"
#include "screens/profile/settings/change_password_dialog.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "screens/profile/settings/privacy_settings_page.h"
#include "screens/profile/settings/push_diagnostics_screen.h"
#include "screens/profile/settings/settings_page_body.h"
#include "screens/profile/settings/settings_section.h"
#include "screens/profile/settings/settings_tile.h"
#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/auth/auth_service.h"
#include "services/api/system/notification_service.h"
#include "services/system/app_runtime_info.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString settingsTag = QStringLiteral("Settings");
const QString updateFailedText = QStringLiteral("设置保存失败，请重试");

// Turns a bare name into an asset path: "lock" becomes "assets/icons/lock.svg".
QString settingsIcon(const char *name)
{
    return QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

// One appearance mode with its two texts: rowLabel stands at the end of the settings row ("浅色"),
// optionLabel in the picker ("浅色模式").
struct ThemeChoice {
    ThemeMode mode;
    QString rowLabel;
    QString optionLabel;
    QString icon;
};

// Built once and kept for the life of the program, which lets choiceOf() hand out references into
// it. The order is the picker's order, and the last entry doubles as the fallback of choiceOf().
const QList<ThemeChoice> &themeChoices()
{
    static const QList<ThemeChoice> choices{
        {ThemeMode::Light, QStringLiteral("浅色"), QStringLiteral("浅色模式"), settingsIcon("light_mode")},
        {ThemeMode::Dark, QStringLiteral("深色"), QStringLiteral("深色模式"), settingsIcon("dark_mode")},
        {ThemeMode::System, QStringLiteral("跟随系统"), QStringLiteral("跟随系统"), settingsIcon("brightness_auto")},
    };
    return choices;
}

const ThemeChoice &choiceOf(ThemeMode mode)
{
    for (const ThemeChoice &choice : themeChoices())
        if (choice.mode == mode)
            return choice;
    // A mode without an entry is treated as the last choice, which is System, so System has to
    // stay at the end.
    return themeChoices().constLast();
}

// The row's trailing text beside its chevron.
QWidget *textAndChevron(const QString &text)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *label = new PlainLabel(text);
    // showThemeMode() finds the label by this name to change its text without building the
    // trailing widget anew.
    label->setObjectName(QStringLiteral("trailingText"));
    setFontStyle(label, 14);
    followTheme(label, [label] { setTextColor(label, AppColors::textSecondary()); });
    row->addWidget(label);
    row->addWidget(SettingsTile::chevron());
    return holder;
}

} // namespace

// Just lays out the page. The container belongs to the place the screen is put into, so everything
// that needs it waits for showEvent().
SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("设置"));
    page->addWidget(bar);
    auto *body = new SettingsPageBody;
    bar->followScrolling(body);
    page->addWidget(body, 1);

    // The deployment console is switched off in the desktop build, so this
    // screen has no server-management section.
    _column = body->column();
    _column->addWidget(buildAccountSection());
    _column->addSpacing(24);
    _column->addWidget(buildNotificationSection());
    _column->addSpacing(24);
    _column->addWidget(buildGeneralSection());
    _column->addSpacing(24);
    _column->addWidget(buildAboutSection());
    _column->addSpacing(32);
    _column->addWidget(_buildDestructiveActionButton());
    _column->addSpacing(24);
    // Takes the spare height on a tall window, so the cards keep together at the top.
    _column->addStretch();
    // Comes after the sections, because building them fills _switches. Until _settingsLoaded is
    // set, this leaves the switches and their rows disabled.
    showSwitches();
}

SettingsScreen::~SettingsScreen() = default;

// Show events come again whenever the page is hidden and shown; _started keeps that from
// subscribing and loading a second time.
void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    _container = ProviderContainer::of(this);
    if (!_container) {
        // Without a container there is no store either, so this sets the built-in defaults and
        // enables the switches; the server is not asked.
        _loadFromPrefs();
        return;
    }
    // Both follow the preferences store; a container without one (a shell
    // under test) leaves the rows as built.
    try {
        // The callbacks write to _themeTile and _updateTile, which the constructor has already
        // built. If this first call throws, the second subscription is skipped as well, but the
        // notification settings below are still loaded.
        _themeSubscription = _container->listen(
            themeProvider, [this](const ThemeMode &mode) { showThemeMode(mode); }, true);
        _updateSubscription = _container->listen(
            appUpdateProvider, [this](const AppUpdateState &state) { showUpdateState(state); }, true);
    } catch (const PreferencesProviderMissing &) {
        logLine(settingsTag, QStringLiteral("no preferences store: appearance and update rows stay idle"));
    }
    startDetached(_loadNotificationSettings(), QStringLiteral("load notification settings"));
}

QWidget *SettingsScreen::buildAccountSection()
{
    auto *section = new SettingsSection(QStringLiteral("账号与安全"), QStringLiteral("管理登录、隐私和账号安全"));
    section->addRow(_buildListTile(
        settingsIcon("lock"), QStringLiteral("修改密码"), [this] { _showChangePasswordDialog(); },
        SettingsTile::chevron(), QStringLiteral("定期更新密码可以提升账号安全")));
    section->addRow(_buildListTile(
        settingsIcon("privacy_tip"), QStringLiteral("隐私设置"), [this] { _showPrivacySettings(); },
        SettingsTile::chevron(), QStringLiteral("控制主页、帖子和搜索可见范围")));
    section->addRow(_buildListTile(
        settingsIcon("block"), QStringLiteral("已屏蔽用户"), [this] { pushNamed(AppRoutes::blockedUsers); },
        SettingsTile::chevron(), QStringLiteral("查看和管理你屏蔽的用户")));
    section->addRow(_buildListTile(
        settingsIcon("verified_outlined"), QStringLiteral("我的身份"), [this] { pushNamed(AppRoutes::identityCenter); },
        SettingsTile::chevron(), QStringLiteral("管理认证身份、主页展示和发帖身份")));
    // Kept in a variable because the warning red goes on in three places: the chevron, the icon
    // and the title.
    SettingsTile *deletion = _buildListTile(
        settingsIcon("delete_outline"), QStringLiteral("账号注销"), [this] { _showAccountDeletionDialog(); },
        SettingsTile::chevron(AccountDialogLook::destructiveRed()), QStringLiteral("永久删除账号和相关数据"));
    deletion->setIconColor(AccountDialogLook::destructiveRed());
    deletion->setTitleColor(AccountDialogLook::destructiveRed());
    section->addRow(deletion);
    return section;
}

// The switch rows are keyed by the server's setting names, which serve as object name, as index
// into _switches and _values, and as the field sent in an update.
QWidget *SettingsScreen::buildNotificationSection()
{
    auto *section = new SettingsSection(QStringLiteral("通知设置"), QStringLiteral("控制 Karvo 如何提醒你"));
    SettingsTile *push = _buildSwitchTile(NotificationSettings::pushKey, settingsIcon("notifications_outlined"),
                                          QStringLiteral("推送通知"), QStringLiteral("新互动、好友请求和系统动态"));
    // The diagnostics open before the settings have loaded too.
    connect(push, &SettingsTile::longPressed, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [] { return new PushDiagnosticsScreen; }));
    });
    section->addRow(push);
    // The makers' settings and their guide mean something only on a handset.
    if (AppConfig::handsetPushChannels())
        section->addRow(_buildListTile(
            settingsIcon("phone_settings"), QStringLiteral("厂商推送通知设置"),
            [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->push(
                    std::make_unique<PageRoute>(RouteSettings{}, [] { return new BackgroundPermissionGuideScreen; }));
            },
            SettingsTile::chevron(), QStringLiteral("影响后台和应用被结束后的厂商推送送达")));
    section->addRow(_buildSwitchTile(NotificationSettings::messageKey, settingsIcon("chat_outlined"),
                                     QStringLiteral("消息提醒"), QStringLiteral("私信和会话更新")));
    section->addRow(_buildSwitchTile(NotificationSettings::soundKey, settingsIcon("volume_up"), QStringLiteral("声音"),
                                     QStringLiteral("操作反馈和提醒音效")));
    return section;
}

QWidget *SettingsScreen::buildGeneralSection()
{
    auto *section = new SettingsSection(QStringLiteral("通用"), QStringLiteral("外观和显示偏好"));
    // The tap handler reads _themeTile when the row is tapped, by which time this assignment is
    // done. The row starts with the System label until showThemeMode() is called.
    _themeTile = _buildListTile(
        settingsIcon("brightness_auto"), QStringLiteral("外观模式"),
        [this] {
        // Comes before the picker starts, because the coroutine runs as far as opening its sheet
        // within this very call.
        PointerMenus::openNextTo(_themeTile);
        startDetached(_showThemePicker(), QStringLiteral("theme picker"));
        },
        textAndChevron(choiceOf(ThemeMode::System).rowLabel), QStringLiteral("浅色、深色或跟随系统"));
    section->addRow(_themeTile);
    return section;
}

QWidget *SettingsScreen::buildAboutSection()
{
    auto *section = new SettingsSection(QStringLiteral("关于 Karvo"), QStringLiteral("版本、协议与开源信息"));
    auto *version = new PlainLabel(QStringLiteral("v") + AppRuntimeInfo::current().label());
    version->setObjectName(QStringLiteral("trailingText"));
    setFontStyle(version, 14);
    followTheme(version, [version] { setTextColor(version, AppColors::textSecondary()); });
    // The null handler makes _buildListTile() mark the row as not tappable: it merely shows the
    // version.
    section->addRow(_buildListTile(settingsIcon("info_outline"), QStringLiteral("版本号"), nullptr, version));
    // Kept as a member because showUpdateState() exchanges its subtitle and trailing widget during
    // a check.
    _updateTile = _buildListTile(
        settingsIcon("system_update"), QStringLiteral("检查更新"),
        [this] { startDetached(_checkForUpdates(), QStringLiteral("update check")); }, SettingsTile::chevron(),
        QStringLiteral("获取最新版本和发布说明"));
    section->addRow(_updateTile);
    section->addRow(_buildListTile(
        settingsIcon("description"), QStringLiteral("用户协议"), [this] { pushNamed(AppRoutes::termsOfService); },
        SettingsTile::chevron()));
    section->addRow(_buildListTile(
        settingsIcon("security"), QStringLiteral("隐私政策"), [this] { pushNamed(AppRoutes::privacyPolicy); },
        SettingsTile::chevron()));
    section->addRow(_buildListTile(
        settingsIcon("code"), QStringLiteral("开源许可"), [this] { pushNamed(AppRoutes::openSource); },
        SettingsTile::chevron()));
    return section;
}

// The handler decides whether the row reacts: an empty function leaves it untappable and
// unconnected. It is moved away last, after both tests of it.
SettingsTile *SettingsScreen::_buildListTile(const QString &iconAsset, const QString &title,
                                             std::function<void()> onTap, QWidget *trailing, const QString &subtitle)
{
    auto *tile = new SettingsTile(iconAsset, title);
    tile->setSubtitle(subtitle);
    tile->setTrailing(trailing);
    tile->setTappable(bool(onTap));
    if (onTap)
        connect(tile, &SettingsTile::tapped, this, std::move(onTap));
    return tile;
}

// Builds a row that can be changed in two ways, by its switch or by a tap anywhere on the row.
// Both first record the new value with setSwitch() and then start the update, because rollBack()
// later compares against the recorded value.
SettingsTile *SettingsScreen::_buildSwitchTile(const QString &serverKey, const QString &iconAsset, const QString &title,
                                               const QString &subtitle)
{
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(serverKey);
    // Registers the switch for showSwitches() and switchOf(). A key must be used for one row only,
    // as a second insert would replace the first entry.
    _switches.insert(serverKey, toggle);
    auto *tile = new SettingsTile(iconAsset, title);
    tile->setSubtitle(subtitle);
    tile->setTrailing(toggle);
    connect(toggle, &ToggleSwitch::clicked, this, [this, serverKey](bool on) {
        setSwitch(serverKey, on);
        startDetached(_updateNotificationSetting(serverKey, on), QStringLiteral("notification setting"));
    });
    connect(tile, &SettingsTile::tapped, this, [this, serverKey] {
        // A row tap derives the new value from _values, which means nothing until the settings are
        // loaded; a flip of an unloaded value could overwrite the user's real choice.
        if (!_settingsLoaded)
            return;
        const bool on = !_values.value(serverKey);
        setSwitch(serverKey, on);
        startDetached(_updateNotificationSetting(serverKey, on), QStringLiteral("notification setting"));
    });
    return tile;
}

QPushButton *SettingsScreen::_buildDestructiveActionButton()
{
    _signOut = new QPushButton(QStringLiteral("退出登录"));
    _signOut->setObjectName(QStringLiteral("signOutButton"));
    _signOut->setCursor(Qt::PointingHandCursor);
    _signOut->setFixedHeight(48);
    _signOut->setIconSize({20, 20});
    // Icon and style sheet hold fixed colours and are therefore made in the theme callback. The
    // hover colour is the same red with its brightness divided by 1.1.
    followTheme(_signOut, [button = _signOut] {
        button->setIcon(
            QIcon(SvgIcon::pixmap(settingsIcon("logout"), {20, 20}, Qt::white, button->devicePixelRatioF())));
        button->setStyleSheet(QStringLiteral("QPushButton#signOutButton { background: %1; color: white; border: none;"
                                             " border-radius: 12px; font-size: 16px; font-weight: 600; }"
                                             "QPushButton#signOutButton:hover { background: %2; }")
                                  .arg(AccountDialogLook::destructiveRed().name(),
                                       AccountDialogLook::destructiveRed().darker(110).name()));
    });
    connect(_signOut, &QPushButton::clicked, this, [this] { _showLogoutConfirmation(); });
    return _signOut;
}

// Put together from _values on request; a key that has no value yet reads as false.
NotificationSettings SettingsScreen::notificationSettings() const
{
    return {_values.value(NotificationSettings::pushKey), _values.value(NotificationSettings::messageKey),
            _values.value(NotificationSettings::soundKey)};
}

// Searches by the visible title and returns the first match, or null if no row has it, so a
// changed title changes what callers find.
SettingsTile *SettingsScreen::tile(const QString &title) const
{
    for (SettingsTile *candidate : findChildren<SettingsTile *>())
        if (candidate->title() == title)
            return candidate;
    return nullptr;
}

// An unknown key gives null.
ToggleSwitch *SettingsScreen::switchOf(const QString &serverKey) const
{
    return _switches.value(serverKey);
}

// Changes the recorded value and redraws, nothing more; saving and sending are up to the caller.
// rollBack() relies on that to restore a value without starting another update.
void SettingsScreen::setSwitch(const QString &serverKey, bool value)
{
    _values.insert(serverKey, value);
    showSwitches();
}

// Brings the switches and their rows in line with _values and _settingsLoaded. It also runs inside
// a switch's own click handler, so it relies on setChecked() not emitting clicked, which would
// save again.
void SettingsScreen::showSwitches()
{
    for (auto it = _switches.cbegin(); it != _switches.cend(); ++it) {
        it.value()->setChecked(_values.value(it.key()));
        it.value()->setEnabled(_settingsLoaded);
    }
    for (ToggleSwitch *toggle : std::as_const(_switches))
        if (auto *row = qobject_cast<SettingsTile *>(toggle->parentWidget()))
            row->setTappable(_settingsLoaded);
}

// Returns null both without a container and for a container without a store, so callers have one
// case to test. They keep the shared pointer in their own frame, which holds the store alive
// across their waits.
std::shared_ptr<PreferencesStore> SettingsScreen::preferences() const
{
    if (!_container)
        return nullptr;
    try {
        return _container->read(preferencesProvider);
    } catch (const PreferencesProviderMissing &) {
        return nullptr; // a container without a store: the switches take their defaults
    }
}

// Asks the server first. A refused answer, an answer without data and an exception all end in
// _loadFromPrefs(), so the switches become usable offline too.
QCoro::Task<> SettingsScreen::_loadNotificationSettings()
{
    QPointer<SettingsScreen> self(this);
    try {
        auto asking = NotificationService::instance().getSettings();
        const RawApiResponse answer = co_await std::move(asking);
        // With the screen gone there is nothing left to fill, and the local mirror is left as it
        // was.
        if (!self)
            co_return;
        const ApiResponse<NotificationSettings> settings =
            ApiResponseReader::record<NotificationSettings>(answer, QString());
        if (settings.success && settings.data) {
            _values = {{NotificationSettings::pushKey, settings.data->pushNotifications},
                       {NotificationSettings::messageKey, settings.data->messageAlerts},
                       {NotificationSettings::soundKey, settings.data->soundEnabled}};
            // Set before showSwitches(), which enables the switches according to it.
            _settingsLoaded = true;
            showSwitches();
            // Started detached, so the switches are usable without waiting for the three writes.
            startDetached(_persistToPrefs(), QStringLiteral("notification settings mirror"));
            co_return;
        }
    } catch (...) {
        logLine(settingsTag,
                QStringLiteral("Failed to load notification settings: ") + exceptionText(std::current_exception()));
    }
    // Checked again here because an exception may arrive after the screen was closed.
    if (self)
        _loadFromPrefs();
}

// Fills the switches from the local mirror and unlocks them. The fallbacks apply without a store,
// for a missing entry and for an entry of another type: with just the push entry stored as true,
// push is on, messages are off and sound is on.
void SettingsScreen::_loadFromPrefs()
{
    const std::shared_ptr<PreferencesStore> store = preferences();
    const auto read = [&store](const QString &serverKey, bool fallback) {
        if (!store)
            return fallback;
        try {
            return store->getBool(NotificationSettings::preferenceKeyOf(serverKey)).value_or(fallback);
        } catch (const PreferencesTypeError &) {
            return fallback;
        }
    };
    _values = {{NotificationSettings::pushKey, read(NotificationSettings::pushKey, false)},
               {NotificationSettings::messageKey, read(NotificationSettings::messageKey, false)},
               {NotificationSettings::soundKey, read(NotificationSettings::soundKey, true)}};
    _settingsLoaded = true;
    showSwitches();
}

// Copies the switch values into the preferences, one awaited write after another, for a later
// start that cannot reach the server.
QCoro::Task<> SettingsScreen::_persistToPrefs()
{
    const std::shared_ptr<PreferencesStore> store = preferences();
    if (!store)
        co_return;
    QPointer<SettingsScreen> self(this);
    // This copy outlives the screen: if the page closes between two writes, the remaining ones use
    // the values last seen.
    QHash<QString, bool> values = _values;
    for (const QString &key :
         {NotificationSettings::pushKey, NotificationSettings::messageKey, NotificationSettings::soundKey}) {
        // A switch changed while the earlier mirrors were written has written
        // its own mirror already: take its new value, not the loaded one.
        if (self)
            values = _values;
        auto writing = store->setBool(NotificationSettings::preferenceKeyOf(key), values.value(key));
        co_await std::move(writing);
    }
}

// Writes the local mirror, then sends the one changed key to the server. If the local write
// throws, the server is not asked, and the failure is handled like a refusal. The key is taken by
// value because the coroutine goes on after the caller's string may be gone.
QCoro::Task<> SettingsScreen::_updateNotificationSetting(QString key, bool value)
{
    if (!_settingsLoaded)
        co_return;
    const std::shared_ptr<PreferencesStore> store = preferences();
    QPointer<SettingsScreen> self(this);
    // Filled in the try block or the handler and acted on after both, because C++ does not allow
    // co_await inside a catch handler.
    std::optional<QString> failure;
    try {
        if (store) {
            auto writing = store->setBool(NotificationSettings::preferenceKeyOf(key), value);
            co_await std::move(writing);
        }
        auto updating = NotificationService::instance().updateSettings(QJsonObject{{key, value}});
        const RawApiResponse answer = co_await std::move(updating);
        // A refusal is reported with the text taken from the answer, with the general message
        // handed in as the fallback; an exception always gives the general one.
        if (!answer.success)
            failure = apiFailureMessage(answer, updateFailedText);
    } catch (...) {
        logLine(settingsTag, QStringLiteral("Failed to update notification setting ") + key + QStringLiteral(": ")
                                 + exceptionText(std::current_exception()));
        failure = updateFailedText;
    }
    if (failure) {
        QCoro::Task<> rollingBack = rollBack(self, store, key, value, *failure);
        co_await std::move(rollingBack);
    }
}

// Undoes a change that was not accepted. For a boolean the earlier value is simply the opposite of
// the refused one, so it need not be stored.
QCoro::Task<> SettingsScreen::rollBack(QPointer<SettingsScreen> self, std::shared_ptr<PreferencesStore> store,
                                       QString key, bool refused, QString failure)
{
    if (self) {
        // Example: push was switched on and is refused, but the user has switched it off
        // meanwhile. _values then holds false while refused is true, so switch and preferences are
        // left to the later update.
        if (self->_values.value(key) != refused)
            co_return; // changed again meanwhile: that change settles it
        self->setSwitch(key, !refused);
        self->notify(failure);
    }
    // Runs even when the screen is gone: the mirror already holds the refused value and would
    // otherwise show it at the next fallback load.
    if (store) {
        auto writing = store->setBool(NotificationSettings::preferenceKeyOf(key), !refused);
        co_await std::move(writing);
    }
}

void SettingsScreen::showThemeMode(ThemeMode mode)
{
    const ThemeChoice &choice = choiceOf(mode);
    _themeTile->setIcon(choice.mode == ThemeMode::Dark    ? settingsIcon("dark_mode")
                        : choice.mode == ThemeMode::Light ? settingsIcon("light_mode")
                                                          : settingsIcon("brightness_auto"));
    // The label sits inside the holder made by textAndChevron(); findChild() searches below the
    // direct children as well.
    if (auto *label = _themeTile->findChild<PlainLabel *>(QStringLiteral("trailingText")))
        label->setText(choice.rowLabel);
}

// Modes travel through the picker as text: textOf() makes the option's value and modeFromText()
// turns the chosen one back into a mode.
QCoro::Task<> SettingsScreen::_showThemePicker()
{
    if (!_container)
        co_return;
    QPointer<ProviderContainer> container = _container;
    const ThemeMode current = _container->read(themeProvider);
    QList<PickerOption> options;
    for (const ThemeChoice &choice : themeChoices())
        options.append({ThemeNotifier::textOf(choice.mode), choice.optionLabel, QString(), choice.icon});
    auto picking = OptionPickerSheet::pick(this, QStringLiteral("外观模式"), options, ThemeNotifier::textOf(current));
    const std::optional<QString> chosen = co_await std::move(picking);
    // Tests the container and not the screen, since nothing of the screen is used from here on; a
    // choice still takes effect if the page has closed. No choice leaves the mode as it is.
    if (!chosen || !container)
        co_return;
    // The row is not changed here. Its text and icon follow from the themeProvider subscription,
    // as they do for a change made elsewhere.
    startDetached(container->readNotifier(themeProvider).setThemeMode(ThemeNotifier::modeFromText(chosen)),
                  QStringLiteral("theme mode"));
}

// While a check runs, a ring replaces the chevron and the row cannot be tapped. The other states
// look alike on the row; the outcome is told by _checkForUpdates().
void SettingsScreen::showUpdateState(const AppUpdateState &state)
{
    const bool checking = state.status == AppUpdateStatus::checking;
    _updateTile->setSubtitle(checking ? QStringLiteral("正在检查最新版本") : QStringLiteral("获取最新版本和发布说明"));
    _updateTile->setTrailing(checking ? static_cast<QWidget *>(new ProgressRing(nullptr, 20, 2))
                                      : SettingsTile::chevron());
    _updateTile->setTappable(!checking);
}

// Returns at once if a check is already running, whoever started it, as the provider's state is
// shared.
QCoro::Task<> SettingsScreen::_checkForUpdates()
{
    if (!_container || _container->read(appUpdateProvider).status == AppUpdateStatus::checking)
        co_return;
    QPointer<SettingsScreen> self(this);
    QPointer<ProviderContainer> container = _container;
    auto checking = _container->readNotifier(appUpdateProvider).check();
    co_await std::move(checking);
    if (!self || !container)
        co_return;
    // The outcome is read from the provider after the wait. Messages are shown just for an
    // up-to-date result and for a failure; other states pass silently here.
    const AppUpdateState &state = container->read(appUpdateProvider);
    if (state.status == AppUpdateStatus::upToDate)
        notify(QStringLiteral("当前已是最新版本"));
    else if (state.status == AppUpdateStatus::failed)
        notify(state.error && !state.error->isEmpty() ? *state.error : QStringLiteral("暂时无法检查更新，请稍后重试"));
}

// Does nothing when there is no navigator above the screen.
void SettingsScreen::_showPrivacySettings()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [] { return new PrivacySettingsPage; }));
}

void SettingsScreen::_showChangePasswordDialog()
{
    // Created on the heap because open() returns at once and the dialog lives on; WA_DeleteOnClose
    // frees it when it closes. The callback captures nothing, so a running password change does
    // not depend on this screen.
    auto *dialog = new ChangePasswordDialog(
        [](QString oldPassword, QString newPassword) {
        return AuthService::instance().changePassword(std::move(oldPassword), std::move(newPassword));
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void SettingsScreen::_showAccountDeletionDialog()
{
    // Captured instead of this, so the dialog's callbacks use nothing of the screen, which may go
    // away when the session ends.
    QPointer<ProviderContainer> container = _container;
    auto *dialog = new AccountDeletionDialog([] { return AuthService::instance().deleteAccount(); },
                                             [container]() -> QCoro::Task<> {
                                                 // Without a container there is no session to end
                                                 // here, but the pictures are still cleared below.
                                                 if (container) {
                                                     auto ending =
                                                         container->readNotifier(authProvider).endDeletedAccount();
                                                     co_await std::move(ending);
                                                 }
                                                 // The pictures the account saw, its chats' among them, go too.
                                                 auto forgetting = ImageCache::instance().clear();
                                                 co_await std::move(forgetting);
                                             },
                                             [](const QString &text, const QColor &background) {
        // Goes through the application-wide navigator and not through notify(), so the message
        // does not need this screen.
        if (RouteNavigator *navigator = ApiClient::navigatorKey().currentState())
            navigator->showSnackBar(SnackBarRequest{text, background});
    },
                                             this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void SettingsScreen::_showLogoutConfirmation()
{
    auto *dialog = new ConfirmDialog({QStringLiteral("退出登录"), QStringLiteral("确定要退出登录吗？"),
                                      QStringLiteral("确认退出"), QStringLiteral("取消"), true},
                                     this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    AccountDialogLook::apply(dialog);
    dialog->confirmButton()->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(AccountDialogLook::destructiveRed().name()));
    // The session ends with the dialog still open; the login page then takes
    // the whole stack, dialog and settings screen with it.
    disconnect(dialog->confirmButton(), &QPushButton::clicked, dialog, nullptr);
    QPointer<ProviderContainer> container = _container;
    connect(dialog->confirmButton(), &QPushButton::clicked, dialog, [container, dialog] {
        // Keeps a second click from starting another sign-out while the first is running.
        dialog->confirmButton()->setEnabled(false);
        startDetached(
            [](QPointer<ProviderContainer> container, QPointer<ConfirmDialog> dialog) -> QCoro::Task<> {
                if (container) {
                    auto ending = container->readNotifier(authProvider).logout();
                    co_await std::move(ending);
                }
                // Signing out may already have destroyed the dialog along with the page stack, so
                // it is closed only if it still exists.
                if (dialog)
                    dialog->accept();
            }(container, dialog),
            QStringLiteral("sign-out"));
    });
    dialog->open();
}

// Opens a route by name for the rows of the account and about sections; without a navigator the
// tap has no effect.
void SettingsScreen::pushNamed(const QString &route)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushNamed(route);
}

// Looks up the snack bar host from this screen, so coroutines must check that the screen still
// exists before calling it.
void SettingsScreen::notify(const QString &text, const QColor &background)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, background});
}
