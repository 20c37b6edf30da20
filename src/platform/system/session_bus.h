#pragma once

#include <qcorotask.h>

// The desktop session's message bus, reached once per process on a worker
// thread. Where no bus answers, reaching it means starting a bus daemon and
// waiting for that to fail; every later use (the keychain, the toolkit's
// accessibility bridge) finds the bus, or its absence, already known, and a
// use that comes while it is being reached waits only for the rest.
namespace SessionBus {

// Starts reaching it, once; the application object must exist.
void startReaching();

// Ends when it has been reached (starting that if nothing has).
QCoro::Task<> reached();

} // namespace SessionBus
