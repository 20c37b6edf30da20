#pragma once

#include "platform/prefs/preferences_store.h"

#include <functional>
#include <memory>

#include <qcorotask.h>

using PreferencesOpener = std::function<QCoro::Task<std::shared_ptr<PreferencesStore>>()>;

// Opens the preferences, trying once more at once when the first attempt
// fails. Both failures are printed; the second one is rethrown.
QCoro::Task<std::shared_ptr<PreferencesStore>> openPreferencesWithRetry(PreferencesOpener open);
