#pragma once

// How much of a client's callbacks still reaches the WebSocket service.
enum class WebSocketClientCallbackScope {
    active,      // everything, while it is current
    invalidated, // nothing
};
