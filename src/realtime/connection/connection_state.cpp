/*
 * Turns a connection state into text; toString() prefixes the bare name, so both forms stay in
 * step.
 */
#include "realtime/connection/connection_state.h"

namespace realtime {

QString connectionStateName(ConnectionState state)
{
    switch (state) {
    case ConnectionState::disconnected:
        return QStringLiteral("disconnected");
    case ConnectionState::connecting:
        return QStringLiteral("connecting");
    case ConnectionState::authenticated:
        return QStringLiteral("authenticated");
    case ConnectionState::reconnecting:
        return QStringLiteral("reconnecting");
    }
    // Reached just for a value outside the four enumerators, which then reads as disconnected.
    return QStringLiteral("disconnected");
}

QString toString(ConnectionState state)
{
    return QStringLiteral("ConnectionState.") + connectionStateName(state);
}

} // namespace realtime
