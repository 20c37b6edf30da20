#pragma once

#include <QStringList>

namespace testing_support {

// Tests reach only this machine, and by address: every name lookup a test
// program makes (a picture on a made-up host, say) is refused at once, as
// it would be offline, and remembered, so that the test that made it fails
// instead of waiting on the network or leaving a lookup running at exit.
// Addresses written as numbers are still read.

// The names looked up since the last call, oldest first; forgets them.
QStringList takeRefusedNameLookups();

} // namespace testing_support
