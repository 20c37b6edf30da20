/*
 * Sets up a signed-in app around one navigator for the settings tests and offers helpers to open
 * pages and read what is on screen. SetUp builds in order of dependence: backend routes,
 * preferences holding a stored session, the provider container that restores it, and then the
 * navigator that shows pages. TearDown takes the navigator and the container down before the
 * backend fixture. Subclasses can change the session's services by overriding sessionServices().
 */
#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"
#include "routes/app_routes.h"
#include "routes/route_generator.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "services/api/api_client.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/app_version_routes.h"
#include "support/fake_backend/demo_settings.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/social_routes.h"
#include "support/offline_auth_services.h"
#include "support/prompt_preference_writes.h"
#include "support/recording_pages.h"

#include <QTemporaryDir>

#include <memory>

// A signed-in session (user 1, restored from the preferences) under a
// navigator that the application-wide key reaches, against the fake backend
// with the demo account's settings; the current password is `password`.
class SettingsFixture : public testing_support::ApiBackendFixture {
protected:
    // The demo backend and the tests share this value, so a password form filled with it is
    // accepted.
    static inline const QString password = QStringLiteral("old-secret");

    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installSocialRoutes(backend);
        installAppVersionRoutes(backend);
        installDemoSettings(backend, password);
        // The preferences and their secret live in files under dir, so a test can open the same
        // files again and see what really reached the disk.
        preferences = testing_support::await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secret"))),
                                   testing_support::promptPreferenceWrites()));
        // The three session entries have to be stored before authProvider is first read, since the
        // session is restored from them.
        testing_support::await(preferences->setString(QStringLiteral("access_token"), FakeRecords::accessToken(1, 1)));
        testing_support::await(preferences->setString(QStringLiteral("current_user_id"), QStringLiteral("1")));
        testing_support::await(
            preferences->setString(QStringLiteral("current_user_json"),
                                   QStringLiteral(R"({"id":1,"username":"demo","email":"demo@karvo.test"})")));
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences),
                                          authServicesProvider.overrideWithValue(sessionServices())});
        // This first read creates the session, so it is already restored when a page asks for it.
        container->read(authProvider);
        navigator = std::make_unique<Navigator>(generator.factory());
        // A narrow window, in which choices open as a sheet; a test of the wide layout resizes it.
        navigator->resize(400, 800);
        container->attachTo(navigator.get());
        navigator->attachKey(ApiClient::navigatorKey());
        navigator->show();
    }

    // The pages use the container, so the navigator goes first. Both resets do nothing if a test
    // has already released them.
    void TearDown() override
    {
        navigator.reset();
        container.reset();
        ApiBackendFixture::TearDown();
    }

    // What the session drives; a fixture that needs more of it gives its own.
    virtual AuthNotifier::Services sessionServices() { return auth.services(); }

    // Pushes a new Page and returns it. The result is null if the page on top turns out to be of
    // another type.
    template<typename Page>
    Page *open(const QString &routeName = {})
    {
        navigator->push(std::make_unique<PageRoute>(RouteSettings{routeName, {}}, [] { return new Page; }));
        return qobject_cast<Page *>(navigator->currentPage());
    }

    // The text of the current snack bar, or an empty string when there is none, so comparing with
    // QString() checks that nothing is shown.
    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(navigator.get()).current();
        return bar ? bar->text() : QString();
    }

    // The choice sheet on screen, or null (a closed one lingers until deleted).
    OptionPickerSheet *openSheet() const
    {
        for (auto *sheet : navigator->findChildren<OptionPickerSheet *>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }

    // The login page alone on the stack, as the end of a session leaves it.
    bool onlyLoginLeft() const
    {
        return navigator->depth() == 1 && RecordingPages::kindOf(navigator->currentPage()) == QLatin1String("login");
    }

    QTemporaryDir dir;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences;
    // Declared before the generator, which is constructed from it.
    RecordingPages pages;
    RouteGenerator generator{pages, [] { return true; }};
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Navigator> navigator;
};
