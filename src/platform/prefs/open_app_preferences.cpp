/*
 * Brings up the preferences in two steps: the file is opened without the token, then a secret
 * store is chosen and the token is read through it. The store returned by the first step is the
 * one to pass to the second.
 */
#include "platform/prefs/open_app_preferences.h"

#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/secret_store_selection.h"

#include <chrono>

namespace {

const QString kKeychainService = QStringLiteral("karvo");
constexpr std::chrono::seconds kKeychainProbeLimit{3};

} // namespace

QCoro::Task<std::shared_ptr<PreferencesStore>> openAppPreferences(AppDirectories dirs)
{
    // An exception from the opening is kept in the task and reaches the caller when it awaits.
    co_return PreferencesStore::openWithoutToken(dirs.preferencesFilePath());
}

// Both parameters are taken by value, so the coroutine keeps its own copies, and the preferences
// stay alive, while it is suspended.
QCoro::Task<> loadAppToken(std::shared_ptr<PreferencesStore> preferences, AppDirectories dirs)
{
    QCoro::Task<std::shared_ptr<SecretStore>> choosing =
        selectSecretStore(std::make_shared<KeychainSecretStore>(kKeychainService),
                          std::make_shared<FileSecretStore>(dirs.secretsFilePath()), kKeychainProbeLimit);
    std::shared_ptr<SecretStore> secrets = co_await std::move(choosing);
    QCoro::Task<> loading = preferences->loadToken(std::move(secrets));
    co_await std::move(loading);
}
