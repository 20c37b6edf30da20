#include "app/karvo_app.h"
#include "fake_realtime_connection.h"

#include "config/theme_palette.h"
#include "models/conversation.h"
#include "models/user.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/forms/growing_text_field.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/confirm_dialog.h"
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
#include "screens/community/community_chat_composer.h"
#include "screens/community/community_chat_screen.h"
#include "screens/community/community_detail_screen.h"
#include "screens/community/community_list_screen.h"
#include "screens/messages/messages_tab.h"
#include "screens/notifications/notifications_tab.h"
#include "screens/post/post_detail_screen.h"
#include "screens/profile/profile_tab.h"
#include "screens/profile/settings/account_deletion_dialog.h"
#include "screens/profile/settings/privacy_settings_page.h"
#include "screens/profile/settings/settings_screen.h"
#include "screens/profile/settings/settings_tile.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_results_view.h"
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
#include "support/window_input.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_item.h"
#include "widgets/header/karvo_header_search_bar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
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

// A page pushed as the screens that open it do, built by `make`.
Open page(const QString &name, std::function<QWidget *()> make)
{
    return
        [name, make](Navigator &navigator) { navigator.push(std::make_unique<PageRoute>(RouteSettings{name}, make)); };
}

// What the user does on the opened screen before the look is compared, through
// the window (opens a sheet or a dialog, starts a reply); the part of the
// window to compare, or null when it did not show.
using Act = std::function<QWidget *(QWidget *page)>;

// A screen the user reaches over the home screen: how it opens, when its
// content has come and, for what shows over it or on it, what the user does.
struct Screen {
    const char *name;
    Open open;
    std::function<bool(QWidget *page)> ready;
    Act act = {};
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

// Searches as a user does: into the search bar, then Enter, once the tab has slid into place.
Open searchFor(const QString &words)
{
    return [words](Navigator &navigator) {
        navigator.pushNamed(QStringLiteral("/search"));
        if (QVariantAnimation *transition = navigator.runningTransition())
            transition->setCurrentTime(transition->duration());
        SearchTab *tab = nullptr;
        if (!waitUntil([&] { return (tab = shown<SearchTab>(navigator.currentPage())) && exploreReady(tab); }))
            return;
        testing_support::clickThroughWindow(tab->searchBar()->field());
        testing_support::typeThroughWindow(tab, words);
        testing_support::keyThroughWindow(tab, Qt::Key_Return);
    };
}

bool resultsReady(QWidget *page)
{
    const SearchTab *tab = shown<SearchTab>(page);
    return tab && tab->showsResults() && !tab->isSearching() && tab->resultsView()->kind() == QLatin1String("results");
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

// Opening loads the first page from the server over what the cache showed: ready once that came.
bool notificationsReady(QWidget *page)
{
    const NotificationsTab *tab = shown<NotificationsTab>(page);
    return tab && tab->bodyKind() == QLatin1String("list")
           && !ProviderContainer::of(page)->read(notificationsProvider).isLoading;
}

bool settingsReady(QWidget *page)
{
    const SettingsScreen *settings = shown<SettingsScreen>(page);
    return settings && settings->settingsLoaded();
}

bool postDetailReady(QWidget *page)
{
    const PostDetailScreen *screen = shown<PostDetailScreen>(page);
    if (!screen || !screen->shownPost())
        return false;
    for (const CommentItem *item : screen->findChildren<CommentItem *>())
        if (item->isVisible())
            return true;
    return false;
}

// The panel of the bottom sheet open over the page's window, once it shows.
QWidget *openedSheet(QWidget *page)
{
    BottomSheet *sheet = nullptr;
    if (!waitUntil([&] {
            sheet = page->window()->findChild<BottomSheet *>();
            return sheet && sheet->isVisible() && sheet->panel()->isVisible();
        }))
        return nullptr;
    QCoreApplication::processEvents();
    return sheet->panel();
}

// The dialog the page opened, once it shows in its own window.
template<typename T>
QWidget *openedDialog(QWidget *page)
{
    T *dialog = nullptr;
    if (!waitUntil([&] { return (dialog = page->findChild<T *>()) && dialog->isVisible(); }))
        return nullptr;
    QCoreApplication::processEvents();
    return dialog;
}

// Turns the wheel over the page until the widget shows whole, then clicks it.
void scrollToAndClick(QWidget *target)
{
    auto *scroll = target->parentWidget();
    while (scroll && !qobject_cast<QScrollArea *>(scroll))
        scroll = scroll->parentWidget();
    for (int turns = 0; scroll && turns < 40 && target->visibleRegion().boundingRect() != target->rect(); ++turns)
        testing_support::wheelThroughWindow(scroll, -1);
    testing_support::clickThroughWindow(target);
}

QWidget *clickSettingsTile(QWidget *page, const QString &title)
{
    SettingsScreen *settings = shown<SettingsScreen>(page);
    SettingsTile *tile = settings ? settings->tile(title) : nullptr;
    if (!tile)
        return nullptr;
    scrollToAndClick(tile);
    return tile;
}

bool privacySettingsReady(QWidget *page)
{
    const PrivacySettingsPage *privacy = shown<PrivacySettingsPage>(page);
    return privacy && privacy->bodyKind() == QLatin1String("list");
}

QWidget *friendRequestChoiceSheet(QWidget *page)
{
    PrivacySettingsPage *privacy = shown<PrivacySettingsPage>(page);
    SettingsTile *tile = privacy ? privacy->tile(QStringLiteral("谁可以向你发送好友请求")) : nullptr;
    if (!tile)
        return nullptr;
    scrollToAndClick(tile);
    return openedSheet(page);
}

QWidget *accountDeletionDialog(QWidget *page)
{
    return clickSettingsTile(page, QStringLiteral("账号注销")) ? openedDialog<AccountDeletionDialog>(page) : nullptr;
}

QWidget *signOutDialog(QWidget *page)
{
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("退出登录") && button->isVisible()) {
            scrollToAndClick(button);
            return openedDialog<ConfirmDialog>(page);
        }
    return nullptr;
}

QWidget *onlineMembersSheet(QWidget *page)
{
    CommunityChatScreen *chat = shown<CommunityChatScreen>(page);
    if (!chat)
        return nullptr;
    testing_support::clickThroughWindow(chat->onlineButton());
    return openedSheet(page);
}

QWidget *mentionSheet(QWidget *page)
{
    CommunityChatScreen *chat = shown<CommunityChatScreen>(page);
    if (!chat)
        return nullptr;
    testing_support::clickThroughWindow(chat->composer()->field());
    testing_support::typeThroughWindow(page, QStringLiteral("@"));
    return openedSheet(page);
}

// A left click on the first post's "⋯": the post's actions rise as a sheet
// (in a narrow window; a wide one shows them as a menu at the button).
QWidget *postMenuSheet(QWidget *page)
{
    for (QWidget *more : page->findChildren<QWidget *>(QStringLiteral("postMoreButton")))
        if (more->isVisible()) {
            testing_support::clickThroughWindow(more);
            return openedSheet(page);
        }
    return nullptr;
}

// A click on the first comment starts a reply to it: the strip over the
// comment field names whom the answer goes to.
QWidget *replyingToAComment(QWidget *page)
{
    CommentInputBar *bar = page->findChild<CommentInputBar *>();
    for (CommentItem *item : page->findChildren<CommentItem *>())
        if (bar && item->isVisible()) {
            testing_support::clickThroughWindow(item, QPoint(item->width() / 2, 3));
            QWidget *strip = bar->findChild<QWidget *>(QStringLiteral("commentReplyStrip"));
            return waitUntil([&] { return strip->isVisible(); }) ? bar : nullptr;
        }
    return nullptr;
}

// Closes what the act opened over the page (a sheet or a dialog) as the user
// does, with Escape, and waits until it has gone.
void closeOver(QWidget *page, QWidget *shownOver)
{
    if (!shownOver || page->isAncestorOf(shownOver))
        return;
    QPointer<QWidget> over = shownOver->window() == page->window() ? shownOver->parentWidget() : shownOver;
    testing_support::keyThroughWindow(shownOver, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !over || !over->isVisible(); })) << "Escape closes what shows over the page";
}

User xiaoyu()
{
    return User::fromJson(QJsonObject{{"id", 2}, {"username", "xiaoyu"}, {"display_name", QStringLiteral("小雨")}});
}

const std::vector<Screen> &screens()
{
    const auto chatWithXiaoyu = [] {
        Conversation conversation;
        conversation.id = 10;
        conversation.otherUser = xiaoyu();
        return static_cast<QWidget *>(new ChatRoomScreen(conversation));
    };
    const QVariant toXiaoyu = QVariant::fromValue(xiaoyu());
    static const std::vector<Screen> all = {
        {"ProfileTab", route(QStringLiteral("/profile")), profileTabReady},
        {"AnotherUsersProfile", route(QStringLiteral("/profile/2"), toXiaoyu), userProfileReady},
        {"MessagesTab", route(QStringLiteral("/chat")), messagesTabReady},
        {"ChatRoom", page(QStringLiteral("/chat-room"), chatWithXiaoyu), chatRoomReady},
        {"CommunityChat", route(QStringLiteral("/communities/1/chat")), communityChatReady},
        {"CommunitySquare", route(QStringLiteral("/communities")), squareReady},
        {"Community", route(QStringLiteral("/communities/1")), communityReady},
    };
    return all;
}

// The screens to look things up and the settings (a table of their own: each case takes a while).
const std::vector<Screen> &findingScreens()
{
    static const std::vector<Screen> all = {
        {"SearchExplore", route(QStringLiteral("/search")), exploreReady},
        {"SearchResults", searchFor(QStringLiteral("漫展")), resultsReady},
        {"ComicEvents", route(QStringLiteral("/comic/timeline")), comicTimelineReady},
        {"ComicEvent", route(QStringLiteral("/comic/detail/401")), comicEventReady},
        {"Notifications", route(QStringLiteral("/notifications")), notificationsReady},
        {"Settings", route(QStringLiteral("/settings")), settingsReady},
    };
    return all;
}

// Sheets and dialogs open over a screen, and what a screen shows on a click.
const std::vector<Screen> &partsOfScreens()
{
    const auto privacySettings = [] { return static_cast<QWidget *>(new PrivacySettingsPage); };
    const auto postWithComments = [] { return static_cast<QWidget *>(new PostDetailScreen(258)); };
    const QVariant toXiaoyu = QVariant::fromValue(xiaoyu());
    static const std::vector<Screen> all = {
        {"FriendRequestChoiceSheet", page(QString(), privacySettings), privacySettingsReady, friendRequestChoiceSheet},
        {"SignOutDialog", route(QStringLiteral("/settings")), settingsReady, signOutDialog},
        {"AccountDeletionDialog", route(QStringLiteral("/settings")), settingsReady, accountDeletionDialog},
        {"OnlineMembersSheet", route(QStringLiteral("/communities/1/chat")), communityChatReady, onlineMembersSheet},
        {"MentionSheet", route(QStringLiteral("/communities/1/chat")), communityChatReady, mentionSheet},
        {"PostMenuSheet", route(QStringLiteral("/profile/2"), toXiaoyu), userProfileReady, postMenuSheet},
        {"ReplyingToAComment", page(QStringLiteral("/post"), postWithComments), postDetailReady, replyingToAComment},
    };
    return all;
}

struct Case {
    const Screen *screen;
    QSize size;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.screen->name << " at " << c.size.width() << "x" << c.size.height();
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

    void checkFollowsTheTheme();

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

// Shows the screen (and what the screen's act opens), switches the theme
// while it shows, and compares it with the same opened in the new theme.
void ScreensFollowTheTheme::checkFollowsTheTheme()
{
    const Screen &screen = *GetParam().screen;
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
        QWidget *switchedPart = screen.act ? screen.act(switched) : switched;
        ASSERT_NE(switchedPart, nullptr) << direction;
        switchTo(shownIn);
        const testing_support::ThemeColours afterTheSwitch = testing_support::themeColours(*switchedPart);
        closeOver(switched, switchedPart);
        backHome();

        QWidget *fresh = open(screen);
        ASSERT_NE(fresh, nullptr) << direction;
        QWidget *freshPart = screen.act ? screen.act(fresh) : fresh;
        ASSERT_NE(freshPart, nullptr) << direction;
        const QStringList mismatches =
            testing_support::themeMismatches(afterTheSwitch, testing_support::themeColours(*freshPart));
        EXPECT_TRUE(mismatches.isEmpty()) << direction << ":\n" << mismatches.join(QLatin1Char('\n')).toStdString();
        closeOver(fresh, freshPart);
        backHome();
    }
}

TEST_P(ScreensFollowTheTheme, ShownWhileTheThemeSwitchesItReadsLikeOpenedInTheNewTheme)
{
    checkFollowsTheTheme();
}

class SheetsFollowTheTheme : public ScreensFollowTheTheme {};

TEST_P(SheetsFollowTheTheme, ShownWhileTheThemeSwitchesItReadsLikeOpenedInTheNewTheme)
{
    checkFollowsTheTheme();
}

std::vector<Case> everyOneAt(const std::vector<Screen> &table, QSize size)
{
    std::vector<Case> cases;
    for (const Screen &screen : table)
        cases.push_back({&screen, size});
    return cases;
}

// The sheets a wide window shows: there a "⋯" opens a menu at the button instead of the post's
// sheet, and a row of choices a menu next to it instead of the choice sheet.
std::vector<Case> sheetsOfAWideWindow(QSize size)
{
    std::vector<Case> cases = everyOneAt(partsOfScreens(), size);
    std::erase_if(cases, [](const Case &c) {
        const std::string name = c.screen->name;
        return name == "PostMenuSheet" || name == "FriendRequestChoiceSheet";
    });
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(info.param.screen->name) + "_" + std::to_string(info.param.size.width());
}

// Each table at each size is a suite of its own, run as a process of its own: every case starts
// the whole client, and a suite of many of them outlasts a test's limit on a loaded machine.
constexpr QSize narrow(400, 800);
constexpr QSize wide(1280, 800);
INSTANTIATE_TEST_SUITE_P(Narrow, ScreensFollowTheTheme, ::testing::ValuesIn(everyOneAt(screens(), narrow)), caseName);
INSTANTIATE_TEST_SUITE_P(Wide, ScreensFollowTheTheme, ::testing::ValuesIn(everyOneAt(screens(), wide)), caseName);
INSTANTIATE_TEST_SUITE_P(NarrowFinding, ScreensFollowTheTheme,
                         ::testing::ValuesIn(everyOneAt(findingScreens(), narrow)), caseName);
INSTANTIATE_TEST_SUITE_P(WideFinding, ScreensFollowTheTheme, ::testing::ValuesIn(everyOneAt(findingScreens(), wide)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Narrow, SheetsFollowTheTheme, ::testing::ValuesIn(everyOneAt(partsOfScreens(), narrow)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Wide, SheetsFollowTheTheme, ::testing::ValuesIn(sheetsOfAWideWindow(wide)), caseName);

} // namespace
