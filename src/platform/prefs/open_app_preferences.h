#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/system/app_directories.h"

#include <memory>

#include <qcorotask.h>

// Opens the client's preferences file in the support folder, without the
// token (see PreferencesStore::openWithoutToken). Fails like
// PreferencesStore::open.
QCoro::Task<std::shared_ptr<PreferencesStore>> openAppPreferences(AppDirectories dirs);

// Hands the store its secret store and reads the token: the system keychain
// when a keyring service answers within a few seconds, an owner-only file
// beside the preferences otherwise.
QCoro::Task<> loadAppToken(std::shared_ptr<PreferencesStore> preferences, AppDirectories dirs);
