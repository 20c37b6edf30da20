/*
 * Adapts the auth provider to the session interface that the sign-in pages use. Every getter reads
 * the notifier's current state and the sign-in calls are forwarded to the same notifier, so
 * nothing is cached here. A page that hears stateChanged calls the getters again for the new
 * values.
 */
#include "screens/auth/auth_sign_in_session.h"

#include "providers/auth/auth_provider.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/home/home_data_reset.h"

AuthSignInSession::AuthSignInSession(ProviderContainer &container, QObject *parent)
    : SignInSession(parent), _container(container)
{
    _subscription = _container.listen(authProvider, [this](const AuthState &) { Q_EMIT stateChanged(); });
}

// The reference points into state this class does not own, so each getter copies out its one field
// at once.
const AuthState &AuthSignInSession::state() const
{
    return _container.readNotifier(authProvider).state();
}

bool AuthSignInSession::requiresEmailCode() const
{
    return state().requiresEmailCode;
}

std::optional<QString> AuthSignInSession::emailCodeAddress() const
{
    return state().emailCodeAddress;
}

std::optional<QString> AuthSignInSession::expiredAccountEmail() const
{
    return state().expiredAccountEmail;
}

bool AuthSignInSession::isLoading() const
{
    return state().isLoading;
}

std::optional<QString> AuthSignInSession::error() const
{
    return state().error;
}

QCoro::Task<bool> AuthSignInSession::login(QString email, QString password, std::optional<QString> emailCode)
{
    return _container.readNotifier(authProvider).login(std::move(email), std::move(password), std::move(emailCode));
}

QCoro::Task<bool> AuthSignInSession::registerAccount(QString email, QString emailCode, QString password,
                                                     QString username)
{
    // The trailing underscore is there because register is a reserved word in C++.
    return _container.readNotifier(authProvider)
        .register_(std::move(email), std::move(emailCode), std::move(password), std::move(username));
}

// The :: on the call is needed: without it the name would find this method, which takes no
// argument.
void AuthSignInSession::renewHomeData()
{
    ::renewHomeData(_container);
    // The home lists leave out what blocked users sent: the block list loads beside them.
    _container.read(blockedUsersProvider);
}
