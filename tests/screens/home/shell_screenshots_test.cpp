#include "app/app_look.h"
#include "config/theme_palette.h"
#include "models/conversation.h"
#include "platform/async/clock.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/lists/shimmer.h"
#include "platform/ui/navigation/navigator.h"
#include "providers/conversations/conversations_notifier.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/home_screen.h"
#include "screens/home/session_fixture.h"
#include "screens/home/shell_route_observer.h"
#include "services/cache/data_layer.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/screenshot.h"
#include "support/scripted_home_state.h"

#include <QCoreApplication>
#include <QImage>
#include <QMap>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The home shell as a signed-in user sees it, for a look by eye. The last two
// are built in one look and shown after a switch to the other: they must look
// exactly like the shell built in that look.
TEST(ShellScreenshots, NarrowAndWideInBothThemes)
{
    struct Shot {
        ThemeMode builtIn;
        ThemeMode shownIn;
        QSize size;
        const char *file;
    };
    const Shot shots[] = {
        {ThemeMode::Light, ThemeMode::Light, {400, 800}, "home/narrow_light.png"},
        {ThemeMode::Dark, ThemeMode::Dark, {400, 800}, "home/narrow_dark.png"},
        {ThemeMode::Light, ThemeMode::Light, {1200, 800}, "home/wide_light.png"},
        {ThemeMode::Dark, ThemeMode::Dark, {1200, 800}, "home/wide_dark.png"},
        {ThemeMode::Light, ThemeMode::Dark, {1200, 800}, "home/wide_light_switched_to_dark.png"},
        {ThemeMode::Dark, ThemeMode::Light, {1200, 800}, "home/wide_dark_switched_to_light.png"},
    };
    const auto applyTheme = [](ThemeMode mode) {
        AppColors::syncThemeMode(mode);
        installAppLook();
    };
    // The timeline's first load ends at its own pace (the loading skeleton, then what came): every look is
    // drawn once it ended.
    const auto loaded = [](QWidget &root) {
        const QList<Shimmer *> skeletons = root.findChildren<Shimmer *>();
        return std::none_of(skeletons.begin(), skeletons.end(), [](Shimmer *s) { return s->isVisible(); });
    };
    QMap<QString, QImage> builtAsShown;
    for (const Shot &shot : shots) {
        applyTheme(shot.builtIn);
        ManualClock clock;
        DataLayer dataLayer(clock);
        auto serverList = std::make_shared<QJsonArray>(QJsonArray{testing_support::conversationWithUnread(1, 120)});
        ProviderContainer container(testing_support::withScriptedConversations(session::overrides(), serverList));
        ShellRouteObserver routes;
        session::signIn(container, session::user(5, QStringLiteral("lihua"), QStringLiteral("李华")));
        testing_support::await(container.readNotifier(conversationsProvider).loadConversations());

        auto *navigator = new Navigator([&container, &dataLayer](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(
                settings, [&container, &dataLayer] { return new HomeScreen(container, dataLayer, {}); });
        });
        navigator->addObserver(&routes);
        AuthenticatedShell shell(container, navigator, routes);
        navigator->pushNamed(QStringLiteral("/home"));
        shell.resize(shot.size);
        shell.show();
        QCoreApplication::processEvents();
        if (shot.shownIn != shot.builtIn) {
            applyTheme(shot.shownIn);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(testing_support::waitUntil([&] { return loaded(shell); })) << shot.file;
        // So do the pictures the timeline shows: each is drawn once it came or failed.
        ASSERT_TRUE(testing_support::picturesSettled(shell)) << shot.file;
        const QString path = testing_support::saveScreenshot(shell, QString::fromLatin1(shot.file), shot.size);
        ASSERT_FALSE(path.isEmpty()) << shot.file;
        const QString look =
            QStringLiteral("%1|%2x%3").arg(int(shot.shownIn)).arg(shot.size.width()).arg(shot.size.height());
        if (shot.shownIn == shot.builtIn)
            builtAsShown.insert(look, QImage(path));
        else
            EXPECT_TRUE(QImage(path) == builtAsShown.value(look)) << shot.file;
    }
    applyTheme(ThemeMode::Light);
}

} // namespace
