#pragma once

#include "platform/async/clock.h"
#include "platform/prefs/preferences_writer.h"

#include <chrono>

namespace testing_support {

// For tests about what uses the preferences rather than how they are written:
// each change reaches the file on the next turn of the event loop instead of
// after the write interval, so awaiting a change never waits on the wall clock.
inline PreferencesWriter::Timing promptPreferenceWrites()
{
    return {&Clock::system(), std::chrono::milliseconds(0)};
}

} // namespace testing_support
