#pragma once

#include "platform/providers/provider.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocked_users_notifier.h"

#include <memory>

class BlockApi;

// The block API the blocking state talks to: the run's BlockService.
extern const Provider<BlockApi *> blockApiProvider;

// The signed-in user's blocked users; loads when first read and is built
// anew for each account.
extern const StateNotifierProvider<BlockedUsersNotifier> blockedUsersProvider;

// Blocks users and cleans the client up after them: the steps registered in
// blockCleanupHooksProvider, then the user's profile state and cached profile.
// Built anew for each account.
extern const Provider<std::shared_ptr<BlockCoordinator>> blockCoordinatorProvider;
