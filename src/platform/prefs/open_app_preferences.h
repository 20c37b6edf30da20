#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/system/app_directories.h"

#include <memory>

#include <qcorotask.h>

// Opens the client's preferences in the support folder, with the token in the
// system keychain when a keyring service answers within a few seconds and in
// an owner-only file beside the preferences otherwise. Fails like
// PreferencesStore::open.
QCoro::Task<std::shared_ptr<PreferencesStore>> openAppPreferences(AppDirectories dirs);
