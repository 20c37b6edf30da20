#pragma once

#include "models/user.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

// The signed-in session as screens see it. Users have no value equality, so
// two states are equal only when they hold the very same user object.
struct AuthState {
    std::shared_ptr<const User> user;
    std::optional<QString> token;
    bool isLoading = false;
    std::optional<QString> error; // the last message for the user
    bool requiresEmailCode = false;
    // The address the server asked the code for (trimmed, as it was sent).
    std::optional<QString> emailCodeAddress;
    // The address of the account whose session ended without the user asking,
    // for the sign-in page to offer again.
    std::optional<QString> expiredAccountEmail;

    // No user, no token, nothing loading, no error: the one signed-out value.
    static const AuthState &signedOut();

    // Absent fields keep their value, so user and token cannot be removed
    // here (use signedOut); the clear flags win over the values they clear.
    struct Changes {
        std::shared_ptr<const User> user{};
        std::optional<QString> token{};
        std::optional<bool> isLoading{};
        std::optional<QString> error{};
        std::optional<bool> requiresEmailCode{};
        std::optional<QString> emailCodeAddress{};
        bool clearError = false;
        // Clears the address with the demand.
        bool clearRequiresEmailCode = false;
    };
    AuthState copyWith(Changes changes) const;

    bool isSignedIn() const { return user && token; }

    bool operator==(const AuthState &other) const;
};

std::size_t qHash(const AuthState &state, std::size_t seed = 0);

// Whether two typed e-mail addresses name one mailbox: surrounding spaces and
// letter case do not count.
bool sameEmailAddress(const QString &one, const QString &other);
