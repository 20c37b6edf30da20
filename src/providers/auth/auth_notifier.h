#pragma once

#include "platform/async/task_helpers.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/auth/auth_state.h"
#include "services/api/api_response.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class DataLayer;
class LocalDbService;

// Owns the signed-in session: restores it at creation, signs in and
// registers, hands every new token to the API client, opens the user's cache
// database, hands the real-time channel's store to the token's user, keeps the
// push binding in line and ends the session on request and on a failed token
// refresh. A refused real-time authentication renews the token and reconnects.
class AuthNotifier final : public StateNotifier<AuthState> {
public:
    // What the session drives: the run's single instances, handed over
    // through authServicesProvider; tests give their own.
    struct Services {
        std::function<QCoro::Task<RawApiResponse>(QString email, QString password, std::optional<QString> code)> login;
        std::function<QCoro::Task<RawApiResponse>(QJsonObject fields)> register_;
        std::function<QCoro::Task<RawApiResponse>()> getProfile;
        std::function<QCoro::Task<>(bool signedIn)> reconcilePushBinding;
        std::function<void(bool foreground)> setWebSocketForeground;
        std::function<QCoro::Task<>()> connectWebSocket;
        std::function<QCoro::Task<>()> disconnectWebSocket;
        // Calls the handler with the reason each time the real-time channel's authentication is refused.
        std::function<QMetaObject::Connection(QObject *receiver, std::function<void(const QString &reason)> handler)>
            subscribeAuthExpired;
        // Calls the handler each time the real-time channel becomes connected (true) or stops being so.
        std::function<QMetaObject::Connection(QObject *receiver, std::function<void(bool connected)> handler)>
            subscribeConnection;
        // Hands the real-time channel's outbox and sync state to the account with this user id; they are
        // emptied first when another account owns them.
        std::function<QCoro::Task<>(QString userId)> claimRealtimeStore;
        // Removes what the real-time channel keeps of the account with this user id, which was deleted.
        std::function<QCoro::Task<>(QString userId)> eraseRealtimeStore;
        DataLayer *dataLayer = nullptr;
        LocalDbService *localDb = nullptr;
    };

    AuthNotifier(std::shared_ptr<PreferencesStore> preferences, Services services);
    ~AuthNotifier() override;

    // Ends once the session stored at creation has been restored, or found
    // absent or unreadable: the stored token may still be on its way from the
    // secret store when the notifier is made.
    QCoro::Task<> restored() const;

    QCoro::Task<bool> login(QString email, QString password, std::optional<QString> emailCode = std::nullopt);
    QCoro::Task<bool> register_(QString email, QString emailCode, QString password, QString username);
    // Completes when the session has ended and its local data is gone.
    QCoro::Task<> logout();
    // The server has deleted the signed-in account: the session ends as in
    // logout(), then whatever else this machine keeps of the account goes too
    // (AccountFootprint's preferences, its cache database with the messages
    // it never sent, its sends in the real-time channel's outbox and the
    // channel's sync state), so that nothing of it is found at the next start.
    QCoro::Task<> endDeletedAccount();
    // The state changes at once; the preferences are written in the background.
    void updateUser(User user);
    // The server's answer about the signed-in user (its profile): it replaces
    // the user held here, and so what every view shows of them. An unreadable
    // answer, or one about someone else, changes nothing.
    void acceptProfile(const QJsonValue &data);
    // The user in a profile answer's data; throws on a malformed record.
    static std::optional<User> userFromProfile(const QJsonValue &data);
    QCoro::Task<> synchronizeShowEmail(bool value);

    void dispose() override;

private:
    enum class SignInKind { login, registration };

    QCoro::Task<> _restoreFromPrefs();
    void _installAuthCallbacks();
    void _onTokenUserIdDetected(const QString &userId);
    void _claimRealtimeStore(const QString &userId);
    QCoro::Task<> _renewRealtimeSession();
    QCoro::Task<bool> _signIn(QJsonObject data, SignInKind kind);
    QCoro::Task<> _endSession(bool force = false);
    QCoro::Task<> _endSessionForToken(std::optional<QString> token, bool force);
    void _showSignInPage();
    QCoro::Task<> _clearLocalSession(std::optional<QString> token, bool force);
    bool _hasNewerSession(const std::optional<QString> &token) const;
    QCoro::Task<bool> _fetchProfile();
    QCoro::Task<> _saveUserToPrefs(User user);
    void _initDbAndCache(QString userId, QJsonObject userJson);
    void _cacheProfile(const User &user);
    std::optional<QString> _storedToken() const;
    std::optional<qint64> _accountId() const;
    QCoro::Task<> _dropTokenWithoutUser(QString token);
    AuthState _expiredState() const;
    void _refuseSignIn(const RawApiResponse &response, const QString &address);
    void _failSignIn(QString error);

    std::shared_ptr<PreferencesStore> _preferences;
    Services _services;
    QMetaObject::Connection _authExpiredSubscription;
    QMetaObject::Connection _connectionSubscription;
    // The token a refused real-time authentication was renewed with, until
    // the channel connects: refused again with it, the channel is left down.
    std::optional<QString> _realtimeRenewedToken;
    std::shared_ptr<Pending<void>> _ending; // the end-session task that is running
    quint64 _endingId = 0;
    Pending<void> _restored;
    bool _settingRestoredToken = false;
    static QString _userFriendlyError(const QString &error);
    static std::optional<User> _extractUser(const QJsonObject &payload);
    friend class AuthNotifierErrors;
};

// Saves privacy settings through `update` and, when they succeed and carry a
// bool "show_email", hands it to `synchronize`. Answers the update's response.
QCoro::Task<RawApiResponse>
savePrivacyAndSynchronizeEmail(QJsonObject settings, std::function<QCoro::Task<RawApiResponse>(QJsonObject)> update,
                               std::function<QCoro::Task<>(bool)> synchronize);
