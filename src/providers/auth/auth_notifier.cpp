#include "providers/auth/auth_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/route_navigator.h"
#include "providers/auth/account_footprint.h"
#include "providers/feed/post_interaction_notifier.h"
#include "routes/app_routes.h"
#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/auth/stored_session.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"

#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace {

const QString authTag = QStringLiteral("AuthNotifier");
// Left for the sign-in page when the session ended without the user asking.
const QString sessionExpiredNotice = QStringLiteral("登录已失效，请重新登录");

QCoro::Task<> settleInto(QCoro::Task<> work, std::shared_ptr<Pending<void>> done)
{
    try {
        co_await std::move(work);
        done->complete();
    } catch (...) {
        done->fail(std::current_exception());
    }
}

// Prints a stored key that could not be removed (never its value); the clean-up goes on.
StoredSession::RemovalFailure logRemovalFailure(QString when)
{
    return [when](const QString &key, std::exception_ptr error) {
        logLine(authTag, QStringLiteral("could not remove \"") + key + QStringLiteral("\" ") + when
                             + QStringLiteral(": ") + exceptionText(error));
    };
}

} // namespace

AuthNotifier::AuthNotifier(std::shared_ptr<PreferencesStore> preferences, Services services)
    : StateNotifier<AuthState>(AuthState::signedOut()), _preferences(std::move(preferences)),
      _services(std::move(services))
{
    // With the token already read, everything up to the restore's first wait runs here.
    startDetached(_restoreFromPrefs(), QStringLiteral("session restore"));

    QPointer<AuthNotifier> self(this);
    _authExpiredSubscription = _services.subscribeAuthExpired(this, [self](const QString &reason) {
        if (!self)
            return;
        logLine(authTag, QStringLiteral("WS auth expired: ") + reason + QStringLiteral(" — refreshing token"));
        startDetached(self->_renewRealtimeSession(), QStringLiteral("real-time session renewal"));
    });
    _connectionSubscription = _services.subscribeConnection(this, [self](bool connected) {
        if (self && connected)
            self->_realtimeRenewedToken.reset();
    });
    _installAuthCallbacks();
}

AuthNotifier::~AuthNotifier() = default;

std::optional<QString> AuthNotifier::_storedToken() const
{
    try {
        return StoredSession(_preferences).token();
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> AuthNotifier::restored() const
{
    QCoro::Task<> waiting = _restored.wait();
    co_await std::move(waiting);
}

QCoro::Task<> AuthNotifier::_restoreFromPrefs()
{
    QPointer<AuthNotifier> self(this);
    // Whatever happens below, whoever waits for the restore hears that it is over.
    Pending<void> done = _restored;
    const auto finished = qScopeGuard([done]() mutable { done.complete(); });
    try {
        if (!_preferences->isTokenLoaded()) {
            QCoro::Task<> reading = _preferences->tokenReady();
            co_await std::move(reading);
            if (!self)
                co_return;
        }
        const StoredSession::Values stored = StoredSession(_preferences).read();
        const std::optional<QString> &token = stored.token;
        if (!token || token->isEmpty()) {
            setState(AuthState::signedOut());
            co_return;
        }
        // The user id goes first when a session ends: a token left without one
        // (the secret store refused to forget it) is no session.
        if (!stored.userId || stored.userId->isEmpty()) {
            setState(AuthState::signedOut());
            QCoro::Task<> dropping = _dropTokenWithoutUser(*token);
            co_await std::move(dropping);
            co_return;
        }
        // The channel may connect as soon as the token is set: its store must be this user's by then.
        if (const std::optional<QString> tokenUserId = ApiClient::_extractUserIdFromToken(*token))
            _claimRealtimeStore(*tokenUserId);
        // The restored token is the run's first, not an identity change: the database opens below.
        _settingRestoredToken = true;
        ApiClient::setToken(token);
        _settingRestoredToken = false;

        std::shared_ptr<const User> user;
        if (stored.userId && stored.userJson) {
            try {
                QJsonParseError parseError;
                const QJsonDocument document = QJsonDocument::fromJson(stored.userJson->toUtf8(), &parseError);
                if (!document.isObject())
                    throw std::runtime_error(parseError.error != QJsonParseError::NoError
                                                 ? parseError.errorString().toStdString()
                                                 : "the cached user is not a JSON object");
                user = std::make_shared<const User>(User::fromJson(document.object()));
            } catch (...) {
                logLine(authTag, QStringLiteral("Failed to parse cached user: ") + currentExceptionText());
            }
        }
        setState(AuthState{user, token, false, std::nullopt, false, std::nullopt, std::nullopt});
        if (user)
            _initDbAndCache(QString::number(user->id), user->toJson());
        done.complete();

        co_await _services.reconcilePushBinding(true);
    } catch (...) {
        logLine(authTag, QStringLiteral("restoreFromPrefs error: ") + currentExceptionText());
        if (self) {
            self->_settingRestoredToken = false;
            setState(AuthState{nullptr, self->_storedToken(), false, std::nullopt, false, std::nullopt, std::nullopt});
        }
    }
}

QCoro::Task<> AuthNotifier::_dropTokenWithoutUser(QString token)
{
    logLine(authTag, QStringLiteral("stored token has no user; removing it"));
    // A sign-in meanwhile stores a token of its own, which stays.
    QCoro::Task<bool> removing =
        StoredSession(_preferences)
            .removeKeys({StoredSession::currentUserJsonKey, StoredSession::accessTokenKey},
                        SessionToEnd::storedUnder(std::move(token)), logRemovalFailure(QStringLiteral("at start")));
    co_await std::move(removing);
}

void AuthNotifier::_installAuthCallbacks()
{
    QPointer<AuthNotifier> self(this);
    ApiClient::onSessionExpired = [self] {
        logLine(authTag, QStringLiteral("HTTP token refresh failed — logging out"));
        if (self)
            startDetached(self->_endSession(false), QStringLiteral("end session"));
    };
    ApiClient::onTokenUserIdDetected = [self](const QString &userId) {
        if (self && !self->_settingRestoredToken)
            self->_onTokenUserIdDetected(userId);
    };
    // The state holds the token the session ends with: a refreshed one replaces it (a signed-out state stays so).
    ApiClient::onTokenRefreshed = [self](const QString &token) {
        if (self && self->state().token)
            self->setState(self->state().copyWith({.token = token}));
    };
}

void AuthNotifier::_onTokenUserIdDetected(const QString &userId)
{
    _claimRealtimeStore(userId);
    LocalDbService &localDb = *_services.localDb;
    if (localDb.currentUserId() == userId)
        return;
    logLine(authTag, QStringLiteral("token identity differs from local DB; resetting identity"));
    startDetached(localDb.resetIdentity(), QStringLiteral("identity reset"));
    _services.dataLayer->clearAll();
    ApiClient::requestManager().clearAll();
    DataLayer *dataLayer = _services.dataLayer;
    startDetached([](DataLayer *layer, QString id) -> QCoro::Task<> {
        try {
            co_await layer->initDb(id);
        } catch (...) {
            logLine(authTag, QStringLiteral("identity database initialization failed (exception_type=")
                                 + errorTypeName(std::current_exception()) + QLatin1Char(')'));
        }
    }(dataLayer, userId));
}

// Runs inside every token change, before the channel can connect with the
// token: the outbox then lists only this account's sends, and the sync state
// starts again when another account takes over.
void AuthNotifier::_claimRealtimeStore(const QString &userId)
{
    startDetached(_services.claimRealtimeStore(userId), QStringLiteral("real-time store hand-over"));
}

// A refused channel authentication usually means an expired token: one
// refresh (shared with any running one), then a new connection with the new
// token. A failed refresh has already ended the session through the API
// client's expiry notice. Refused again with the renewed token, the channel is
// left down rather than renewed in a loop; it connects again with the next token.
QCoro::Task<> AuthNotifier::_renewRealtimeSession()
{
    QPointer<AuthNotifier> self(this);
    const std::optional<QString> refused = ApiClient::token();
    if (refused && refused == _realtimeRenewedToken) {
        logLine(authTag, QStringLiteral("WS auth refused again after a token refresh; leaving the channel down"));
        co_return;
    }
    QCoro::Task<bool> refreshing = ApiClient::refreshSession();
    const bool refreshed = co_await std::move(refreshing);
    if (!self || !refreshed)
        co_return;
    _realtimeRenewedToken = ApiClient::token();
    co_await _services.connectWebSocket();
}

QCoro::Task<bool> AuthNotifier::login(QString email, QString password, std::optional<QString> emailCode)
{
    QPointer<AuthNotifier> self(this);
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    try {
        const QString address = email;
        const RawApiResponse response =
            co_await _services.login(std::move(email), std::move(password), std::move(emailCode));
        if (!self)
            co_return false;
        if (!response.success || !response.data) {
            _refuseSignIn(response, address);
            co_return false;
        }
        const bool signedIn = co_await _signIn(response.data->toObject(), SignInKind::login);
        co_return signedIn;
    } catch (...) {
        if (self)
            self->_failSignIn(_userFriendlyError(currentExceptionText()));
        co_return false;
    }
}

QCoro::Task<bool> AuthNotifier::register_(QString email, QString emailCode, QString password, QString username)
{
    QPointer<AuthNotifier> self(this);
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    try {
        QJsonObject fields{{QStringLiteral("username"), username},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("email_code"), emailCode}};
        const RawApiResponse response = co_await _services.register_(std::move(fields));
        if (!self)
            co_return false;
        if (!response.success || !response.data) {
            _failSignIn(apiFailureMessage(response, QStringLiteral("注册失败，请重试")));
            co_return false;
        }
        const bool signedIn = co_await _signIn(response.data->toObject(), SignInKind::registration);
        co_return signedIn;
    } catch (...) {
        if (self)
            self->_failSignIn(_userFriendlyError(currentExceptionText()));
        co_return false;
    }
}

// The server asks for a code after too many refusals of one address: the
// demand is that address's. A plain refusal lifts it only for the address it
// was for; the demand for another address stands.
void AuthNotifier::_refuseSignIn(const RawApiResponse &response, const QString &address)
{
    const bool codeRequired =
        response.statusCode == 429 && response.message.value_or(QString()).contains(QStringLiteral("登录失败次数过多"));
    const bool otherAddressDemanded = state().emailCodeAddress && !sameEmailAddress(*state().emailCodeAddress, address);
    setState(state().copyWith({.isLoading = false,
                               .error = apiFailureMessage(response, QStringLiteral("登录失败，请重试")),
                               .requiresEmailCode = codeRequired || (state().requiresEmailCode && otherAddressDemanded),
                               .emailCodeAddress = codeRequired ? std::optional<QString>(address) : std::nullopt,
                               .clearRequiresEmailCode = !codeRequired && !otherAddressDemanded}));
}

void AuthNotifier::_failSignIn(QString error)
{
    setState(state().copyWith({.isLoading = false, .error = std::move(error)}));
}

QCoro::Task<bool> AuthNotifier::_signIn(QJsonObject data, SignInKind kind)
{
    const bool isLogin = kind == SignInKind::login;
    QPointer<AuthNotifier> self(this);

    const QString token = data.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty()) {
        _failSignIn(isLogin ? QStringLiteral("登录失败：服务器未返回 token")
                            : QStringLiteral("注册失败：服务器未返回 token"));
        co_return false;
    }
    if (std::shared_ptr<Pending<void>> ending = _ending) {
        try {
            co_await ending->wait();
        } catch (...) {
            // The ended session's clean-up reported its own failure.
        }
        if (!self)
            co_return false;
    }
    const std::optional<User> extracted = _extractUser(data);

    if (isLogin) {
        co_await _services.disconnectWebSocket();
        if (!self)
            co_return false;
        _services.dataLayer->clearAll();
        ApiClient::requestManager().clearAll();
        co_await _services.localDb->resetIdentity();
        if (!self)
            co_return false;
    }

    // The new token's user replaces the state's user even when the payload
    // names none: a user left from an earlier session must never be paired
    // with this token (nor get its database opened for it).
    AuthState signingIn = state().copyWith({.token = token, .isLoading = true});
    signingIn.user = extracted ? std::make_shared<const User>(*extracted) : nullptr;
    setState(signingIn);
    auto preferences = _preferences;
    co_await preferences->setString(StoredSession::accessTokenKey, token);
    if (!self)
        co_return false;
    ApiClient::setToken(token);
    co_await _services.reconcilePushBinding(true);
    if (!self)
        co_return false;

    if (!extracted) {
        const bool fetched = co_await _fetchProfile();
        if (!self)
            co_return false;
        if ((isLogin && !fetched) || !state().user) {
            _failSignIn(isLogin ? QStringLiteral("登录失败：无法获取用户信息")
                                : QStringLiteral("注册失败：无法获取用户信息"));
            co_return false;
        }
    }

    const User user = *state().user;
    co_await _saveUserToPrefs(user);
    if (!self)
        co_return false;
    DataLayer *dataLayer = _services.dataLayer;
    co_await dataLayer->initDb(QString::number(user.id));
    if (!self)
        co_return false;
    _cacheProfile(user);
    setState(state().copyWith({.isLoading = false, .clearError = true, .clearRequiresEmailCode = true}));
    co_return true;
}

std::optional<User> AuthNotifier::_extractUser(const QJsonObject &payload)
{
    if (payload.value(QStringLiteral("user")).isObject())
        return userFromAuthPayload(payload);
    QJsonValue id = payload.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        id = payload.value(QStringLiteral("user_id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;

    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("username"), payload.value(QStringLiteral("username")).isUndefined()
                                                      ? QJsonValue(QString())
                                                      : payload.value(QStringLiteral("username"))},
                     {QStringLiteral("email"), payload.value(QStringLiteral("email")).isUndefined()
                                                   ? QJsonValue(QString())
                                                   : payload.value(QStringLiteral("email"))}};
    for (const char *key : {"show_email", "display_name", "bio", "avatar_url", "cover_photo_url", "created_at"}) {
        const QString name = QString::fromLatin1(key);
        const QJsonValue value = payload.value(name);
        json.insert(name, value.isUndefined() ? QJsonValue() : value);
    }
    return User::fromJson(json);
}

QCoro::Task<bool> AuthNotifier::_fetchProfile()
{
    QPointer<AuthNotifier> self(this);
    try {
        const RawApiResponse response = co_await _services.getProfile();
        if (!self)
            co_return false;
        // A record that cannot be read throws into the catch below, which prints it.
        std::optional<User> user;
        if (response.success && response.data)
            user = userFromProfile(*response.data);
        if (!user)
            co_return false;

        setState(state().copyWith({.user = std::make_shared<const User>(*user), .clearError = true}));
        co_await _saveUserToPrefs(*user);
        if (!self)
            co_return false;
        DataLayer *dataLayer = _services.dataLayer;
        co_await dataLayer->initDb(QString::number(user->id));
        if (!self)
            co_return false;
        _cacheProfile(*user);
        co_await _services.reconcilePushBinding(true);
        co_return true;
    } catch (...) {
        logLine(QStringLiteral("_fetchProfile"), QStringLiteral("exception: ") + currentExceptionText());
        co_return false;
    }
}

QString AuthNotifier::_userFriendlyError(const QString &error)
{
    const QString text = error.toLower();
    const auto containsAny = [&text](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(),
                           [&text](const char *word) { return text.contains(QLatin1String(word)); });
    };
    if (containsAny({"socket", "connection", "network"}))
        return QStringLiteral("网络连接失败，请检查网络后重试");
    if (containsAny({"timeout"}))
        return QStringLiteral("请求超时，请检查网络后重试");
    if (containsAny({"certificate", "handshake", "tls"}))
        return QStringLiteral("连接安全验证失败，请重试");
    if (containsAny({"404", "not found"}))
        return QStringLiteral("服务暂时不可用，请稍后重试");
    if (containsAny({"500", "server"}))
        return QStringLiteral("服务器繁忙，请稍后重试");
    return QStringLiteral("操作失败，请稍后重试");
}

QCoro::Task<> AuthNotifier::_saveUserToPrefs(User user)
{
    auto preferences = _preferences;
    co_await preferences->setString(StoredSession::currentUserIdKey, QString::number(user.id));
    co_await preferences->setString(StoredSession::currentUserJsonKey,
                                    QString::fromUtf8(QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact)));
}

void AuthNotifier::_initDbAndCache(QString userId, QJsonObject userJson)
{
    startDetached([](DataLayer *layer, QString id, QJsonObject json) -> QCoro::Task<> {
        try {
            co_await layer->initDb(id);
            co_await layer->write(CacheKeys::userProfile(id), json);
        } catch (...) {
            // The cache fills again from the server; nothing to tell the user.
        }
    }(_services.dataLayer, std::move(userId), std::move(userJson)));
}

void AuthNotifier::_cacheProfile(const User &user)
{
    startDetached(_services.dataLayer->write(CacheKeys::userProfile(user.id), user.toJson()),
                  QStringLiteral("profile cache"));
}

std::optional<User> AuthNotifier::userFromProfile(const QJsonValue &data)
{
    if (!data.isObject())
        return std::nullopt;
    return ApiResponseReader::recordFrom<User>(data, [](const QJsonObject &object) {
        const std::optional<User> extracted = _extractUser(object);
        return extracted ? *extracted : User::fromJson(object);
    });
}

void AuthNotifier::acceptProfile(const QJsonValue &data)
{
    std::optional<User> user;
    try {
        user = userFromProfile(data);
    } catch (...) {
        logLine(QStringLiteral("AuthNotifier"), QStringLiteral("profile unreadable: ") + currentExceptionText());
    }
    // Only the signed-in user's own record replaces it; a session without a user yet takes it too.
    if (!user || user->id <= 0 || !state().token || (state().user && state().user->id != user->id))
        return;
    updateUser(*user);
}

void AuthNotifier::updateUser(User user)
{
    const std::shared_ptr<const User> before = state().user;
    setState(state().copyWith({.user = std::make_shared<const User>(user)}));
    // The posts already shown carry the name they were read with: they follow the new one.
    if (before && before->id == user.id && !before->hasSameFace(user))
        PostInteractionNotifier::instance().notifyAuthorRenamed(user);
    startDetached(_saveUserToPrefs(std::move(user)), QStringLiteral("save user"));
}

QCoro::Task<> AuthNotifier::synchronizeShowEmail(bool value)
{
    if (!state().user)
        co_return;
    const User updated = state().user->copyWith({.showEmail = value});
    setState(state().copyWith({.user = std::make_shared<const User>(updated)}));
    co_await _saveUserToPrefs(updated);
}

QCoro::Task<> AuthNotifier::logout()
{
    return _endSession(true);
}

QCoro::Task<> AuthNotifier::endDeletedAccount()
{
    // Nothing of this notifier is touched once the session has ended.
    const std::optional<qint64> accountId = _accountId();
    const StoredSession stored(_preferences);
    const std::function<QCoro::Task<>(QString)> eraseRealtimeStore = _services.eraseRealtimeStore;
    LocalDbService *localDb = _services.localDb;
    try {
        QCoro::Task<> ending = _endSession(true);
        co_await std::move(ending);
    } catch (...) {
        logLine(authTag, QStringLiteral("ending the deleted account's session failed (exception_type=")
                             + errorTypeName(std::current_exception()) + QLatin1Char(')'));
    }
    QCoro::Task<bool> removing =
        stored.removeKeys(AccountFootprint::preferenceKeys(accountId), SessionToEnd::whateverIsStored(),
                          logRemovalFailure(QStringLiteral("of the deleted account")));
    co_await std::move(removing);
    if (!accountId)
        co_return;
    const QString userId = QString::number(*accountId);
    localDb->deleteDatabaseOf(userId);
    try {
        QCoro::Task<> erasing = eraseRealtimeStore(userId);
        co_await std::move(erasing);
    } catch (...) {
        logLine(authTag, QStringLiteral("the deleted account's unsent messages could not be removed (exception_type=")
                             + errorTypeName(std::current_exception()) + QLatin1Char(')'));
    }
}

std::optional<qint64> AuthNotifier::_accountId() const
{
    if (state().user)
        return state().user->id;
    try {
        const std::optional<QString> stored = StoredSession(_preferences).read().userId;
        bool isNumber = false;
        const qint64 id = stored ? stored->toLongLong(&isNumber) : 0;
        return isNumber ? std::optional<qint64>(id) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> AuthNotifier::_endSession(bool force)
{
    if (std::shared_ptr<Pending<void>> running = _ending) {
        if (!force)
            return running->wait();
        // A forced end waits for the running one and then runs in full.
        QPointer<AuthNotifier> self(this);
        return [](std::shared_ptr<Pending<void>> previous, QPointer<AuthNotifier> notifier) -> QCoro::Task<> {
            try {
                co_await previous->wait();
            } catch (...) {
            }
            if (notifier)
                co_await notifier->_endSession(true);
        }(running, self);
    }

    const std::optional<QString> token = state().token ? state().token : _storedToken();
    auto done = std::make_shared<Pending<void>>();
    const quint64 id = ++_endingId;
    _ending = done;
    QPointer<AuthNotifier> self(this);
    startDetached([](QCoro::Task<> work, std::shared_ptr<Pending<void>> pending, QPointer<AuthNotifier> notifier,
                     quint64 endingId) -> QCoro::Task<> {
        co_await settleInto(std::move(work), pending);
        if (notifier && notifier->_endingId == endingId)
            notifier->_ending.reset();
    }(_endSessionForToken(token, force), done, self, id));
    return done->wait();
}

QCoro::Task<> AuthNotifier::_endSessionForToken(std::optional<QString> token, bool force)
{
    QPointer<AuthNotifier> self(this);
    setState(force ? AuthState::signedOut() : _expiredState());
    // The user asked: the sign-in page shows at once and the clean-up goes on behind it (a sign-in
    // there waits for it). An end the user did not ask for may yet give way to a newer session.
    if (force) // on the next turn: the sign-out may have been asked from inside the page it replaces
        QMetaObject::invokeMethod(this, &AuthNotifier::_showSignInPage, Qt::QueuedConnection);
    _services.setWebSocketForeground(false);
    QCoro::Task<> disconnecting = _services.disconnectWebSocket();

    co_await _services.reconcilePushBinding(false);
    if (!self || (!force && _hasNewerSession(token)))
        co_return;
    ApiClient::setToken(std::nullopt);
    co_await std::move(disconnecting);
    if (!self || (!force && _hasNewerSession(token)))
        co_return;
    co_await _clearLocalSession(token, force);
    if (!force)
        _showSignInPage();
}

// Signed out with the notice, and the ended account's address for the sign-in page to fill in.
AuthState AuthNotifier::_expiredState() const
{
    AuthState expired = AuthState::signedOut().copyWith({.error = sessionExpiredNotice});
    if (state().user && !state().user->email.isEmpty())
        expired.expiredAccountEmail = state().user->email;
    else
        expired.expiredAccountEmail = state().expiredAccountEmail;
    return expired;
}

void AuthNotifier::_showSignInPage()
{
    if (RouteNavigator *navigator = ApiClient::navigatorKey().currentState())
        navigator->pushNamedAndRemoveUntil(AppRoutes::login, {});
}

bool AuthNotifier::_hasNewerSession(const std::optional<QString> &token) const
{
    const std::optional<QString> stored = _storedToken();
    return (state().token && state().token != token) || (stored && stored != token);
}

QCoro::Task<> AuthNotifier::_clearLocalSession(std::optional<QString> token, bool force)
{
    QPointer<AuthNotifier> self(this);
    const StoredSession stored(_preferences);
    const SessionToEnd ending = force ? SessionToEnd::whateverIsStored() : SessionToEnd::storedUnder(token);
    if (!ending.matches(stored.token()))
        co_return;

    DataLayer *dataLayer = _services.dataLayer;
    dataLayer->clearAll();
    ApiClient::requestManager().clearAll();
    // The database keeps the messages the user has not seen sent: they go
    // out at the account's next sign-in. One that cannot be closed must not
    // keep the signed-out session stored: the key removal below goes on regardless.
    try {
        co_await dataLayer->closeDb();
    } catch (...) {
        logLine(authTag, QStringLiteral("cache database close failed (exception_type=")
                             + errorTypeName(std::current_exception()) + QLatin1Char(')'));
    }
    if (!self)
        co_return;
    // The channel's unsent sends stay with their account, unlisted under any other (_claimRealtimeStore).

    // A key that cannot be removed is printed and the others still go: the
    // session ends (and reaches the login page) whatever the store does.
    // The user id goes first: should the secret store refuse to forget the
    // token, a token without its user restores nothing at the next start.
    QCoro::Task<bool> removing = stored.removeKeys(
        {StoredSession::currentUserIdKey, StoredSession::currentUserJsonKey, StoredSession::accessTokenKey}, ending,
        logRemovalFailure(QStringLiteral("at sign-out")));
    co_await std::move(removing);
}

void AuthNotifier::dispose()
{
    QObject::disconnect(_authExpiredSubscription);
    QObject::disconnect(_connectionSubscription);
    StateNotifier<AuthState>::dispose();
}

QCoro::Task<RawApiResponse>
savePrivacyAndSynchronizeEmail(QJsonObject settings, std::function<QCoro::Task<RawApiResponse>(QJsonObject)> update,
                               std::function<QCoro::Task<>(bool)> synchronize)
{
    const QJsonValue showEmail = settings.value(QStringLiteral("show_email"));
    RawApiResponse response = co_await update(std::move(settings));
    if (response.success && showEmail.isBool())
        co_await synchronize(showEmail.toBool());
    co_return response;
}
