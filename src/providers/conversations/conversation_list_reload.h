#pragma once

#include "platform/providers/provider.h"

#include <functional>

// Starts a reload of the conversation list without waiting for it; screens
// call it after a friend request was accepted, since the server then opens a
// conversation with the new friend. The conversation list puts its reload
// here (in the provider's body) once it loads itself from the server; until
// then the call does nothing.
extern const Provider<std::function<void()>> conversationListReloadProvider;
