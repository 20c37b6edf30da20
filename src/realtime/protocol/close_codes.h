#pragma once

namespace realtime {

// Close codes with which the server ends the session: no reconnect follows.
inline constexpr int closeCodeAuthInvalid = 4001;
inline constexpr int closeCodeNormal = 1000;

inline bool isSessionEndingCloseCode(int code)
{
    return code == closeCodeAuthInvalid || code == closeCodeNormal;
}

} // namespace realtime
