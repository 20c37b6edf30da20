#pragma once

#include "platform/providers/provider.h"

#include <functional>

// Starts a reload of the conversation list without waiting for it; screens
// call it after a friend request was accepted, since the server then opens a
// conversation with the new friend.
extern const Provider<std::function<void()>> conversationListReloadProvider;
