#pragma once

#include "models/user.h"
#include "platform/providers/provider.h"

#include <functional>
#include <optional>

// What the home shell reads of the session.
struct ShellSession {
    std::optional<User> user;
    bool signedIn = false; // both a token and a user
};

// The session as the shell sees it, following the session notifier (tests
// override it with a session of their own).
extern const Provider<ShellSession> shellSessionProvider;
// Signs out at once, without asking and without waiting; the session itself
// then leaves for the login page.
extern const Provider<std::function<void()>> shellSignOutProvider;
