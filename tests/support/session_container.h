#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/offline_auth_services.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace testing_support {

// The application state a widget test hangs its views under: the session is
// restored from a preferences store in a temporary folder, signed in as the
// given user with `token` (or signed out), over services that never reach a
// server. The session has been restored when the constructor returns.
class SessionContainer {
    // First, so that they outlive the state built on them.
    QTemporaryDir _dir;
    OfflineAuthServices _auth;

public:
    explicit SessionContainer(std::optional<QJsonObject> user, const QString &token = QStringLiteral("tok-SECRET"),
                              std::vector<ProviderOverride> extraOverrides = {})
    {
        preferences = await(PreferencesStore::open(_dir.filePath(QStringLiteral("prefs.json")),
                                                   std::make_shared<FileSecretStore>(_dir.filePath("secret"))));
        if (user) {
            await(preferences->setString(QStringLiteral("access_token"), token));
            await(preferences->setString(QStringLiteral("current_user_id"),
                                         QString::number(user->value(QLatin1String("id")).toInteger())));
            await(preferences->setString(QStringLiteral("current_user_json"),
                                         QString::fromUtf8(QJsonDocument(*user).toJson(QJsonDocument::Compact))));
        }
        std::vector<ProviderOverride> overrides{preferencesProvider.overrideWithValue(preferences),
                                                authServicesProvider.overrideWithValue(_auth.services())};
        for (ProviderOverride &extra : extraOverrides)
            overrides.push_back(std::move(extra));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        if (user)
            waitUntil([this] { return container->read(authProvider).user != nullptr; });
    }

    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace testing_support
