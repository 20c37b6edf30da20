/*
 * Saves pictures of the community screens as PNG files, fed by the fake backend's demo data. Each
 * shoot() call builds a new screen for every pairing of two themes and two window widths, waits
 * until the given predicate says its data has arrived, then for its images, and saves the host
 * window. The cache and the app look are shared across the process, so the fixture clears the
 * first before and after a test and returns the second to light at the end.
 */
#include "screens/community/community_create_screen.h"
#include "screens/community/community_detail_screen.h"
#include "screens/community/community_list_screen.h"
#include "screens/community/community_manage_screen.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/network_image_view.h"
#include "providers/auth/account_scope.h"
#include "providers/community/community_list_notifier.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/community_routes.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// The community pages over the demo world, light and dark, narrow and wide.
class CommunityScreenshots : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installPostRoutes(backend);
        installCommunityRoutes(backend);
        DemoData::install(backend);
        DataLayer::instance().clearAll();
        // The address comes from the backend set up above, which is why base is an optional filled
        // here and not a plain member.
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    }
    void TearDown() override
    {
        DataLayer::instance().clearAll();
        // shoot() ends in the dark look, so the light one is put back for whatever test runs next
        // in this process.
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
        ApiBackendFixture::TearDown();
    }

    // Takes four pictures per name. An ASSERT here leaves only shoot(), not the test, so a screen
    // that never gets ready loses its remaining pictures while later shoot() calls still run.
    void shoot(const std::function<QWidget *()> &build, const std::function<bool(QWidget *)> &ready,
               const QString &name)
    {
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            AppColors::syncThemeMode(mode);
            installAppLook();
            for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
                clock.advance(std::chrono::seconds(31));
                // Declared before host so that it is destroyed after it: the page, a child of
                // host, is gone before its providers are.
                ProviderContainer container({signedInUserIdProvider.overrideWithValue(1)});
                QWidget host;
                container.attachTo(&host);
                host.resize(size);
                QWidget *page = build();
                page->setParent(&host);
                page->resize(size);
                host.show();
                page->show();
                ASSERT_TRUE(waitUntil([&] { return ready(page); })) << name.toStdString();
                // Hidden images and those without a URL are passed over. A visible one that never
                // reaches Loaded runs the wait out, which fails the test but still lets the
                // picture be saved.
                EXPECT_TRUE(waitUntil([&] {
                    for (NetworkImageView *image : page->findChildren<NetworkImageView *>())
                        if (image->isVisible() && !image->url().isEmpty()
                            && image->state() != NetworkImageView::State::Loaded)
                            return false;
                    return true;
                }));
                QCoreApplication::processEvents();
                // For example, detail_owner in the dark pass at 1200 wide gives
                // screens/community_detail_owner_dark_1200.png.
                const QString file = QStringLiteral("screens/community_%1_%2_%3.png")
                                         .arg(name, mode == ThemeMode::Dark ? "dark" : "light")
                                         .arg(size.width());
                EXPECT_FALSE(testing_support::saveScreenshot(host, file, size).isEmpty());
            }
        }
    }

    // The cast is unchecked, so this fits only pages built as CommunityDetailScreen. Community and
    // posts have separate loading flags, and both must be done.
    static bool detailReady(QWidget *page)
    {
        const auto *screen = static_cast<CommunityDetailScreen *>(page);
        return screen->state().community && !screen->state().isLoading && !screen->state().isPostsLoading
               && screen->mainViewKind() == QLatin1String("list");
    }

    std::optional<testing_support::ScopedEnv> base;
};

// Six names at four pictures each make 24 files.
TEST_F(CommunityScreenshots, SquareDetailManageAndCreation)
{
    shoot([] { return new CommunityListScreen; },
          [](QWidget *page) {
        auto *screen = static_cast<CommunityListScreen *>(page);
        return screen->bodyKind() == QLatin1String("list")
               && !ProviderContainer::of(page)->read(communityListProvider).isLoading
               && !ProviderContainer::of(page)->read(communityListProvider).discovered.isEmpty();
    },
          QStringLiteral("square"));
    shoot([] { return new CommunityDetailScreen(1); }, detailReady, QStringLiteral("detail_owner"));
    shoot([] { return new CommunityDetailScreen(6); }, detailReady, QStringLiteral("detail_plain"));
    shoot([] { return new CommunityManageScreen(1); },
          [](QWidget *page) {
        auto *screen = static_cast<CommunityManageScreen *>(page);
        return !screen->isLoading(CommunityManageScreen::Tab::requests)
               && !screen->isLoading(CommunityManageScreen::Tab::members);
    },
          QStringLiteral("manage"));
    shoot([] { return new CommunityCreateScreen; }, [](QWidget *) { return true; }, QStringLiteral("create_step1"));
    shoot(
        [] {
        auto *screen = new CommunityCreateScreen;
        screen->nameField()->setText(QStringLiteral("独立开发者咖啡馆"));
        screen->setStep(2);
        return screen;
        },
        [](QWidget *) { return true; }, QStringLiteral("create_step2"));
}

} // namespace
