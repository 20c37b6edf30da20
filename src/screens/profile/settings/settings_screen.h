#pragma once

#include "config/theme_palette.h"
#include "models/notification_settings.h"
#include "platform/providers/provider_subscription.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcorotask.h>

class PreferencesStore;
class ProgressRing;
class ProviderContainer;
class QPushButton;
class QVBoxLayout;
class SettingsTile;
class ToggleSwitch;
struct AppUpdateState;

// Where the signed-in user changes how the client notifies them, picks the
// appearance, checks for a newer client and reaches the privacy page, the
// account actions, the blocked users, the identity centre, the notification
// diagnostics and the legal texts. The three notification switches come from
// the server when it answers (and then overwrite their mirrors in the
// preferences), else from the mirrors; they stay disabled until one of the two
// has answered. A changed switch writes its mirror first and then the server,
// whose answer is not examined. Takes the provider container it is placed
// under when first shown.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);
    ~SettingsScreen() override;

    bool settingsLoaded() const { return _settingsLoaded; }
    NotificationSettings notificationSettings() const;
    // The row with this title, or null.
    SettingsTile *tile(const QString &title) const;
    // The switch of a server key ("notify_push", "notify_message", "notify_sound").
    ToggleSwitch *switchOf(const QString &serverKey) const;
    QPushButton *signOutButton() const { return _signOut; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildAccountSection();
    QWidget *buildNotificationSection();
    QWidget *buildGeneralSection();
    QWidget *buildAboutSection();
    SettingsTile *_buildListTile(const QString &icon, const QString &title, std::function<void()> onTap,
                                 QWidget *trailing, const QString &subtitle = {});
    SettingsTile *_buildSwitchTile(const QString &serverKey, const QString &icon, const QString &title,
                                   const QString &subtitle);
    QPushButton *_buildDestructiveActionButton();
    void setSwitch(const QString &serverKey, bool value);
    void showSwitches();
    void showThemeMode(ThemeMode mode);
    void showUpdateState(const AppUpdateState &state);
    void pushNamed(const QString &route);
    void notify(const QString &text, const QColor &background = {});
    std::shared_ptr<PreferencesStore> preferences() const;
    static QCoro::Task<> rollBack(QPointer<SettingsScreen> self, std::shared_ptr<PreferencesStore> store, QString key,
                                  bool refused, QString failure);

    QPointer<ProviderContainer> _container;
    ProviderSubscription _themeSubscription;
    ProviderSubscription _updateSubscription;
    QHash<QString, ToggleSwitch *> _switches;
    QHash<QString, bool> _values;
    SettingsTile *_themeTile = nullptr;
    SettingsTile *_updateTile = nullptr;
    QPushButton *_signOut = nullptr;
    QVBoxLayout *_column = nullptr;
    bool _settingsLoaded = false;
    bool _checkingUpdates = false;
    bool _started = false;
    QCoro::Task<> _loadNotificationSettings();
    void _loadFromPrefs();
    QCoro::Task<> _persistToPrefs();
    // Writes the mirror, then the server; a refusal or a failure puts the
    // switch and its mirror back and says so.
    QCoro::Task<> _updateNotificationSetting(QString key, bool value);
    QCoro::Task<> _checkForUpdates();
    QCoro::Task<> _showThemePicker();
    void _showPrivacySettings();
    void _showChangePasswordDialog();
    void _showAccountDeletionDialog();
    void _showLogoutConfirmation();
};
