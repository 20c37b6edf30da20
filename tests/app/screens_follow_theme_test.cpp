#include "app/karvo_app.h"
#include "fake_realtime_connection.h"

#include "config/theme_palette.h"
#include "models/conversation.h"
#include "models/user.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/community_chat/community_chat_notifier.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/preferences_provider.h"
#include "providers/profile/profile_tab_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/comic/comic_detail_page.h"
#include "screens/comic/comic_event_list_body.h"
#include "screens/comic/comic_timeline_page.h"
#include "screens/community/community_chat_screen.h"
#include "screens/community/community_detail_screen.h"
#include "screens/community/community_list_screen.h"
#include "screens/messages/messages_tab.h"
#include "screens/profile/profile_tab.h"
#include "screens/profile/settings/settings_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_tab.h"
#include "screens/splash/splash_screen.h"
#include "services/api/api_client.h"
#include "services/api/chat/chat_service.h"
#include "services/api/system/notification_service.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/offline_auth_services.h"
#include "support/prompt_preference_writes.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "support/theme_mismatches.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVariantAnimation>

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The shown widget of type T on the page (the page itself, or one of its tabs).
template<typename T>
T *shown(QWidget *page)
{
    if (auto *self = qobject_cast<T *>(page))
        return self;
    for (T *candidate : page->findChildren<T *>())
        if (candidate->isVisible())
            return candidate;
    return nullptr;
}

using Open = std::function<void(Navigator &)>;

Open route(const QString &name, const QVariant &arguments = {})
{
    return [name, arguments](Navigator &navigator) { navigator.pushNamed(name, arguments); };
}

// A screen the user reaches over the home screen: how it opens and when its
// content has come.
struct Screen {
    const char *name;
    Open open;
    std::function<bool(QWidget *page)> ready;
};

bool profileTabReady(QWidget *page)
{
    const ProfileTab *tab = shown<ProfileTab>(page);
    if (!tab || !tab->notifier() || !tab->header())
        return false;
    const ProfileTabState &state = tab->notifier()->state();
    return !state.statsLoading && !state.postsLoading;
}

bool userProfileReady(QWidget *page)
{
    const UserProfileScreen *screen = shown<UserProfileScreen>(page);
    return screen && screen->friendStatusChecked() && !screen->isLoadingStats()
           && screen->tabContentKind() == QLatin1String("list");
}

bool messagesTabReady(QWidget *page)
{
    const MessagesTab *tab = shown<MessagesTab>(page);
    return tab && tab->list()->isVisible() && tab->list()->liveIndexes().size() >= 5;
}

bool chatRoomReady(QWidget *page)
{
    const ChatRoomScreen *room = shown<ChatRoomScreen>(page);
    return room && room->messageList()->isVisible() && !room->messageList()->liveIndexes().isEmpty();
}

bool communityChatReady(QWidget *page)
{
    const CommunityChatScreen *chat = shown<CommunityChatScreen>(page);
    return chat && chat->notifier() && !chat->notifier()->state().isLoading
           && !chat->notifier()->state().messages.isEmpty();
}

bool squareReady(QWidget *page)
{
    const CommunityListScreen *square = shown<CommunityListScreen>(page);
    return square && square->bodyKind() == QLatin1String("list");
}

bool communityReady(QWidget *page)
{
    const CommunityDetailScreen *screen = shown<CommunityDetailScreen>(page);
    return screen && screen->state().community && !screen->state().isLoading && !screen->state().isPostsLoading
           && screen->mainViewKind() == QLatin1String("list");
}

bool exploreReady(QWidget *page)
{
    const SearchTab *tab = shown<SearchTab>(page);
    return tab && tab->exploreView()->kind() == QLatin1String("list") && tab->exploreView()->rowKinds().size() > 6;
}

bool comicTimelineReady(QWidget *page)
{
    const ComicTimelinePage *timeline = shown<ComicTimelinePage>(page);
    return timeline && timeline->listBody()->bodyKind() == QLatin1String("list");
}

bool comicEventReady(QWidget *page)
{
    const ComicDetailPage *detail = shown<ComicDetailPage>(page);
    return detail && detail->bodyKind() == QLatin1String("event");
}

bool settingsReady(QWidget *page)
{
    const SettingsScreen *settings = shown<SettingsScreen>(page);
    return settings && settings->settingsLoaded();
}

User xiaoyu()
{
    return User::fromJson(QJsonObject{{"id", 2}, {"username", "xiaoyu"}, {"display_name", QStringLiteral("小雨")}});
}

const std::vector<Screen> &screens()
{
    static const std::vector<Screen> all =
        {
            {"ProfileTab", route(QStringLiteral("/profile")), profileTabReady},
            {"AnotherUsersProfile", route(QStringLiteral("/profile/2"), QVariant::fromValue(xiaoyu())),
             userProfileReady},
            {"MessagesTab", route(QStringLiteral("/chat")), messagesTabReady},
            {"ChatRoom",
             [](Navigator &navigator) {
        Conversation conversation;
        conversation.id = 10;
        conversation.otherUser = xiaoyu();
        navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/chat-room")}, [conversation] {
            return static_cast<QWidget *>(new ChatRoomScreen(conversation));
        }));
             },
             chatRoomReady},
            {"CommunityChat", route(QStringLiteral("/communities/1/chat")), communityChatReady},
            {"CommunitySquare", route(QStringLiteral("/communities")), squareReady},
            {"Community", route(QStringLiteral("/communities/1")), communityReady},
            {"SearchExplore", route(QStringLiteral("/search")), exploreReady},
            {"ComicEvents", route(QStringLiteral("/comic/timeline")), comicTimelineReady},
            {"ComicEvent", route(QStringLiteral("/comic/detail/401")), comicEventReady},
            {"Settings", route(QStringLiteral("/settings")), settingsReady},
    };
    return all;
}

struct Case {
    int screen;
    QSize size;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << screens()[c.screen].name << " at " << c.size.width() << "x" << c.size.height();
}

// The client as the demo user runs it, signed in over the demo world: each
// screen, shown while the user switches the theme, must read like the same
// screen opened in that theme.
class ScreensFollowTheTheme : public ::testing::TestWithParam<Case> {
protected:
    ScreensFollowTheTheme()
    {
        backend.start();
        DemoData::installWithEveryRoute(backend);
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8()); // pictures from the backend's storage
        SplashScreen::resetForTesting();
        ApiClient::resetForTesting(backend.baseUrl());
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                   testing_support::promptPreferenceWrites()));
        await(preferences->setString("access_token", "demo-token"));
        await(preferences->setString("current_user_id", "1"));
        await(preferences->setString("current_user_json", R"({"id":1,"username":"demo","display_name":"演示用户"})"));
        await(preferences->setBool("cookie_consent", true));
    }
    ~ScreensFollowTheTheme() override
    {
        app.reset();
        container.reset();
        ApiClient::resetForTesting(QString());
        AppColors::syncThemeMode(ThemeMode::Light);
    }

    // The client at home, its first screen's work done.
    void start(QSize size)
    {
        ConversationsNotifier::Services chats;
        chats.getConversations = [] { return ChatService::instance().getConversations(); };
        chats.dataLayer = &auth.dataLayer();
        NotificationsNotifier::Services notices;
        notices.getNotifications = [](int page) { return NotificationService::instance().getNotifications(page); };
        notices.getUnreadCount = [] { return NotificationService::instance().getUnreadCount(); };
        notices.markRead = [](qint64 id) { return NotificationService::instance().markRead(id); };
        notices.dataLayer = &auth.dataLayer();
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            preferencesProvider.overrideWithValue(preferences), authServicesProvider.overrideWithValue(auth.services()),
            conversationsServicesProvider.overrideWithValue(chats),
            notificationsServicesProvider.overrideWithValue(notices)});
        AppServices services;
        services.dataLayer = &auth.dataLayer();
        services.clock = &Clock::system();
        services.realtimeConnection = std::make_shared<FakeRealtimeConnection>();
        app = std::make_unique<KarVoApp>(*container, services);
        app->resize(size);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return app->navigator().currentRouteName() == std::optional<QString>("/home"); }));
        settle();
    }

    void switchTo(ThemeMode mode)
    {
        await(container->readNotifier(themeProvider).setThemeMode(mode));
        settle();
    }

    // Opens the screen and waits until its content and pictures are shown.
    QWidget *open(const Screen &screen)
    {
        Navigator &navigator = app->navigator();
        screen.open(navigator);
        finishTransition();
        QWidget *page = nullptr;
        if (!waitUntil([&] { return (page = navigator.currentPage()) && screen.ready(page); }))
            return nullptr;
        settle();
        EXPECT_TRUE(testing_support::picturesSettled(*page)) << screen.name;
        settle();
        return page;
    }

    void backHome()
    {
        Navigator &navigator = app->navigator();
        while (navigator.currentRouteName() != std::optional<QString>("/home") && navigator.depth() > 1) {
            navigator.pop();
            finishTransition();
        }
        settle();
    }

    void finishTransition()
    {
        QCoreApplication::processEvents();
        if (QVariantAnimation *transition = app->navigator().runningTransition())
            transition->setCurrentTime(transition->duration());
        QCoreApplication::processEvents();
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    FakeBackend backend;
    std::optional<testing_support::ScopedEnv> base;
    testing_support::TestImageCache images;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<KarVoApp> app;
};

TEST_P(ScreensFollowTheTheme, ShownWhileTheThemeSwitchesItReadsLikeOpenedInTheNewTheme)
{
    const Screen &screen = screens()[GetParam().screen];
    start(GetParam().size);
    // The first view of a screen may change what the server holds (it marks notifications as seen): the
    // looks are compared from the second view on.
    ASSERT_NE(open(screen), nullptr) << screen.name;
    backHome();

    for (const ThemeMode builtIn : {ThemeMode::Light, ThemeMode::Dark}) {
        const ThemeMode shownIn = builtIn == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
        const char *direction = builtIn == ThemeMode::Light ? "light to dark" : "dark to light";
        switchTo(builtIn);
        QWidget *switched = open(screen);
        ASSERT_NE(switched, nullptr) << direction;
        switchTo(shownIn);
        const testing_support::ThemeColours afterTheSwitch = testing_support::themeColours(*switched);

        QWidget *fresh = open(screen);
        ASSERT_NE(fresh, nullptr) << direction;
        const QStringList mismatches =
            testing_support::themeMismatches(afterTheSwitch, testing_support::themeColours(*fresh));
        EXPECT_TRUE(mismatches.isEmpty()) << direction << ":\n" << mismatches.join(QLatin1Char('\n')).toStdString();
        backHome();
    }
}

std::vector<Case> everyScreenAt(QSize size)
{
    std::vector<Case> cases;
    for (int screen = 0; screen < int(screens().size()); ++screen)
        cases.push_back({screen, size});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(screens()[info.param.screen].name) + "_" + std::to_string(info.param.size.width());
}

// Narrow and wide are two suites, each run as a process of its own: every case starts the
// whole client, and one suite of all of them outlasted a test's limit on a loaded machine.
INSTANTIATE_TEST_SUITE_P(Narrow, ScreensFollowTheTheme, ::testing::ValuesIn(everyScreenAt(QSize(400, 800))), caseName);
INSTANTIATE_TEST_SUITE_P(Wide, ScreensFollowTheTheme, ::testing::ValuesIn(everyScreenAt(QSize(1280, 800))), caseName);

} // namespace
