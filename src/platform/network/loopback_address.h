#pragma once

#include <QString>

// Whether a URL's host is a numeric address of this machine: 127.0.0.0/8, ::1, or an IPv4 loopback address
// mapped into IPv6. Names ("localhost" included) are not addresses.
bool isLoopbackAddress(const QString &host);
