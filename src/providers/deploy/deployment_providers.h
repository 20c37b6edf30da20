#pragma once

#include "platform/providers/provider.h"

#include <QString>

#include <memory>
#include <optional>

class DeploymentService;

// The sign-in the release console works for: the token while a user is
// signed in with one, and that user's id in decimal.
struct DeploymentSession {
    std::optional<QString> token{};
    std::optional<QString> userId{};

    bool operator==(const DeploymentSession &other) const = default;
};

// Whether this build has the console switched on: the build setting
// (KARVO_DEPLOYMENT_CONSOLE, off on the desktop). Tests override it.
extern const Provider<bool> deploymentWebProvider;
// Follows the session notifier.
extern const Provider<DeploymentSession> deploymentSessionProvider;
// One service per session, disposed when the session changes or nobody uses
// it; null while the switch is off, so that the switched-off build never
// makes one.
extern const Provider<std::shared_ptr<DeploymentService>> deploymentServiceProvider;
