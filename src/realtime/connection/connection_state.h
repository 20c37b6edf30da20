#pragma once

#include <QString>

namespace realtime {

// Only `authenticated` counts as connected for the application.
enum class ConnectionState { disconnected, connecting, authenticated, reconnecting };

// The bare name ("connecting"), as log lines print it.
QString connectionStateName(ConnectionState state);

// "ConnectionState.connecting".
QString toString(ConnectionState state);

} // namespace realtime
