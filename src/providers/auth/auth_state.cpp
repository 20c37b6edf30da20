/*
 * Derives, compares and hashes session states. A change starts from a full copy, so whatever it
 * does not name carries over, including expiredAccountEmail, which Changes cannot set.
 */
#include "providers/auth/auth_state.h"

#include <QHashFunctions>

const AuthState &AuthState::signedOut()
{
    static const AuthState state;
    return state;
}

AuthState AuthState::copyWith(Changes changes) const
{
    AuthState next = *this;
    if (changes.user)
        next.user = std::move(changes.user);
    if (changes.token)
        next.token = std::move(changes.token);
    next.isLoading = changes.isLoading.value_or(isLoading);
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = std::move(changes.error);
    if (changes.clearRequiresEmailCode) {
        next.requiresEmailCode = false;
        next.emailCodeAddress.reset();
    } else {
        // Setting the demand to false here keeps the stored address; only clearRequiresEmailCode
        // removes both.
        next.requiresEmailCode = changes.requiresEmailCode.value_or(requiresEmailCode);
        if (changes.emailCodeAddress)
            next.emailCodeAddress = std::move(changes.emailCodeAddress);
    }
    return next;
}

bool AuthState::operator==(const AuthState &other) const
{
    return user == other.user && token == other.token && isLoading == other.isLoading && error == other.error
           && requiresEmailCode == other.requiresEmailCode && emailCodeAddress == other.emailCodeAddress
           && expiredAccountEmail == other.expiredAccountEmail;
}

std::size_t qHash(const AuthState &state, std::size_t seed)
{
    // Token and error also hash their presence, so an absent one and an empty one feed different
    // input. The two addresses do not: absent and empty hash alike there, which is allowed because
    // equality still tells them apart.
    return qHashMulti(seed, state.user.get(), state.token.value_or(QString()), state.token.has_value(), state.isLoading,
                      state.error.value_or(QString()), state.error.has_value(), state.requiresEmailCode,
                      state.emailCodeAddress.value_or(QString()), state.expiredAccountEmail.value_or(QString()));
}

bool sameEmailAddress(const QString &one, const QString &other)
{
    // Inner spaces still count, and two blank inputs match each other.
    return one.trimmed().compare(other.trimmed(), Qt::CaseInsensitive) == 0;
}
