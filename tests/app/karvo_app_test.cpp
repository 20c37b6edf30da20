#include "app/karvo_app.h"
#include "app/later_starts.h"
#include "app/offline_banner.h"
#include "app/window_placement.h"
#include "fake_realtime_connection.h"

#include "config/theme_palette.h"
#include "models/user.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/provider_subscription.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/system/single_instance.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/layout/max_width_column.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/navigation/bottom_tab_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/text_span_line.h"
#include "providers/auth/auth_provider.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/feed/feed_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "providers/preferences_provider.h"
#include "providers/theme/theme_notifier.h"
#include "routes/app_routes.h"
#include "routes/chat_deep_link_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/register_screen.h"
#include "screens/chat/chat_input_field.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/friends/friends_screen.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/feed/feed_tab.h"
#include "screens/home/home_drawer.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_tab_stack.h"
#include "screens/home/home_tabs.h"
#include "screens/home/wide_navigation_column.h"
#include "screens/messages/messages_tab.h"
#include "screens/post/composer_text_field.h"
#include "screens/post/create_post_screen.h"
#include "screens/profile/profile_tab.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/search/search_tab.h"
#include "screens/splash/cookie_consent_sheet.h"
#include "screens/splash/splash_screen.h"
#include "services/api/api_client.h"
#include "services/api/auth/auth_service.h"
#include "services/api/chat/chat_service.h"
#include "support/await_task.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/recorded_request.h"
#include "support/fake_backend/wait_until.h"
#include "support/later_start.h"
#include "support/offline_auth_services.h"
#include "support/prompt_preference_writes.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/chat/karvo_conversation_tile.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/header/karvo_header_avatar.h"
#include "widgets/header/karvo_header_search_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

class CountingAudioUnlock : public AudioUnlock {
public:
    void unlockAudio() override { ++calls; }
    int calls = 0;
};

class KarVoAppTest : public ::testing::Test {
protected:
    testing_support::TestImageCache images;
    KarVoAppTest()
    {
        backend.start();
        backend.route("GET", "/auth/profile", FakeReply::json(QJsonObject{{"id", 12}, {"username", "demo"}}));
        SplashScreen::resetForTesting();
        ApiClient::resetForTesting(backend.baseUrl());
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                   testing_support::promptPreferenceWrites()));
    }
    ~KarVoAppTest() override
    {
        ApiClient::resetForTesting(QString());
        AppColors::setPlatformBrightness(platformAtStart);
        AppColors::syncThemeMode(ThemeMode::Light);
    }

    void storeSession()
    {
        await(preferences->setString("access_token", "stored-token"));
        await(preferences->setString("current_user_id", "12"));
        await(preferences->setString("current_user_json", R"({"id":12,"username":"demo","display_name":"演示"})"));
        await(preferences->setBool("cookie_consent", true));
    }

    // The root view over a container built the way start-up builds it.
    std::unique_ptr<KarVoApp> start(AuthNotifier::Services session, std::vector<ProviderOverride> more = {})
    {
        std::vector<ProviderOverride> overrides{preferencesProvider.overrideWithValue(preferences),
                                                authServicesProvider.overrideWithValue(session)};
        overrides.insert(overrides.end(), more.begin(), more.end());
        container = std::make_unique<ProviderContainer>(overrides);
        AppServices services;
        services.dataLayer = &auth.dataLayer();
        services.clock = &Clock::system();
        services.audio = audio;
        services.realtimeConnection = realtime;
        services.platformPaletteIsDark = [this] { return platformDark; };
        services.startConnectivity = [this] { ++connectivityStarts; };
        return std::make_unique<KarVoApp>(*container, services);
    }
    std::unique_ptr<KarVoApp> start() { return start(auth.services()); }

    // Ends the run of `app`, whose window was closed, once the preferences file holds the window's
    // placement, and starts the next run over that file. A quit writes what is pending at once; here
    // the store's own write is awaited instead.
    std::unique_ptr<KarVoApp> nextRunAfter(std::unique_ptr<KarVoApp> app)
    {
        const QString stored = preferences->getString(WindowPlacement::preferenceKey).value_or(QString());
        EXPECT_FALSE(stored.isEmpty());
        EXPECT_TRUE(waitUntil([&] {
            QFile file(dir.filePath("prefs.json"));
            const QJsonObject values =
                QJsonDocument::fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray())["values"]
                    .toObject();
            return values[WindowPlacement::preferenceKey]["value"].toString() == stored;
        }));
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
        preferences.reset();
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                   testing_support::promptPreferenceWrites()));
        return start();
    }

    // The demo world's client, shown at `width` by 800 on its login page, signing in against the demo
    // backend with the demo chats.
    // A signed-in start on the test's folder whose chat link for conversation 7 `giveLink` hands
    // over before the window shows: the chat opens over home.
    void startWithChatLink(const std::function<bool(LaterStarts &)> &giveLink)
    {
        storeSession();
        const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(dir.path());
        ASSERT_NE(instance, nullptr);
        auto *laterStarts = new LaterStarts(*instance);
        ASSERT_TRUE(giveLink(*laterStarts));

        const auto app = start();
        app->resize(1200, 800);
        app->show();
        laterStarts->answerWith(*app);
        ASSERT_TRUE(waitUntil([&] {
            auto *room = qobject_cast<ChatRoomScreen *>(app->navigator().currentPage());
            return room && room->conversation().id == 7;
        }));
        EXPECT_EQ(app->navigator().routes().at(0)->name(), AppRoutes::home);
    }

    std::unique_ptr<KarVoApp> startInDemoWorld(int width)
    {
        DemoData::install(backend);
        auto app = start(signingInSession(), {conversationsServicesProvider.overrideWithValue(demoChats())});
        app->resize(width, 800);
        app->show();
        return app;
    }

    // The conversation list read from the backend, as start-up wires it, and
    // cached in the test's data layer.
    ConversationsNotifier::Services demoChats()
    {
        ConversationsNotifier::Services chats;
        chats.getConversations = [] { return ChatService::instance().getConversations(); };
        chats.forgetServerList = [] { ChatService::instance().forgetConversations(); };
        chats.dataLayer = &auth.dataLayer();
        return chats;
    }

    // Session services that sign in against the backend, as start-up wires them.
    AuthNotifier::Services signingInSession()
    {
        AuthNotifier::Services session = auth.services();
        session.login = [](QString email, QString password, std::optional<QString> code) {
            return AuthService::instance().login(std::move(email), std::move(password), std::move(code));
        };
        return session;
    }

    // The login page once it has arrived, with the demo address and `password` typed in; null when none shows.
    LoginScreen *typedOnLogin(KarVoApp &app, const QString &password)
    {
        if (!arrivedAt(app, "/login"))
            return nullptr;
        finishTransition(app.navigator());
        auto *login = qobject_cast<LoginScreen *>(app.navigator().currentPage());
        if (login) {
            login->emailField()->setText(DemoData::email);
            login->passwordField()->setText(password);
        }
        return login;
    }

    // Types the demo account into the shown login page and signs in.
    void signInAsDemo(KarVoApp &app)
    {
        LoginScreen *login = typedOnLogin(app, DemoData::password);
        ASSERT_NE(login, nullptr);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(arrivedAt(app, "/home"));
    }

    bool arrivedAt(KarVoApp &app, const QString &name)
    {
        return waitUntil([&] { return app.navigator().currentRouteName() == std::optional<QString>(name); });
    }

    static void finishTransition(Navigator &navigator)
    {
        if (QVariantAnimation *transition = navigator.runningTransition())
            transition->setCurrentTime(transition->duration());
    }

    // The platform announces a new theme (to every window and view, as it does) with this brightness.
    void platformTurns(KarVoApp &app, bool dark)
    {
        platformDark = dark;
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&app, &change);
        QCoreApplication::sendEvent(&app.navigator(), &change);
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    FakeBackend backend;
    OfflineAuthServices auth;
    std::shared_ptr<CountingAudioUnlock> audio = std::make_shared<CountingAudioUnlock>();
    std::shared_ptr<FakeRealtimeConnection> realtime = std::make_shared<FakeRealtimeConnection>();
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<ProviderContainer> container;
    const Brightness platformAtStart = AppColors::platformBrightness();
    bool platformDark = false;
    int connectivityStarts = 0;
};

TEST_F(KarVoAppTest, StartsAtTheSplashInsideTheShellAndWithoutSessionLandsOnLogin)
{
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    EXPECT_EQ(app->navigator().currentRouteName(), std::optional<QString>("/"));
    EXPECT_NE(qobject_cast<SplashScreen *>(app->navigator().currentPage()), nullptr);
    EXPECT_TRUE(app->shell().isAncestorOf(&app->navigator()));
    EXPECT_EQ(app->shell().column(), nullptr) << "the splash does not build the wide column";

    ASSERT_TRUE(arrivedAt(*app, "/login"));
    EXPECT_EQ(app->navigator().depth(), 1);
    EXPECT_EQ(app->shell().column(), nullptr) << "nor does the login page";
    // Nothing asks for a session; only the start's update check (timed after the first frame) may go out.
    for (const RecordedRequest &request : backend.requests())
        EXPECT_EQ(request.path, QStringLiteral("/app/version")) << request.method.constData();
}

TEST_F(KarVoAppTest, ConfirmedSessionShowsHomeBesideTheWideColumnAndNarrowsOnATallWindow)
{
    storeSession();
    const auto app = start();
    app->resize(1200, 800);
    app->show();

    ASSERT_TRUE(arrivedAt(*app, "/home"));
    auto *home = qobject_cast<HomeScreen *>(app->navigator().currentPage());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
    EXPECT_TRUE(home->isWide());
    ASSERT_NE(app->shell().column(), nullptr);
    EXPECT_TRUE(app->shell().column()->isVisible());

    app->resize(400, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->shell().isWide());
    EXPECT_FALSE(app->shell().column()->isVisible());
    EXPECT_FALSE(home->isWide());
    EXPECT_EQ(app->navigator().currentPage(), home) << "the layout change keeps the page";
}

TEST_F(KarVoAppTest, DetailPagesAppearAtOnceBesideTheWideColumnAndSlideInTheNarrowLayout)
{
    storeSession();
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
    Navigator &navigator = app->navigator();
    if (QVariantAnimation *arrival = navigator.runningTransition())
        arrival->setCurrentTime(arrival->duration());

    navigator.pushNamed(AppRoutes::postDetailId(12));
    EXPECT_EQ(navigator.runningTransition(), nullptr);
    navigator.pop();
    EXPECT_EQ(navigator.runningTransition(), nullptr);

    app->resize(400, 800);
    QCoreApplication::processEvents();
    ASSERT_FALSE(app->shell().isWide());
    navigator.pushNamed(AppRoutes::postDetailId(12));
    EXPECT_NE(navigator.runningTransition(), nullptr) << "the narrow layout slides it in";
}

// The stored user is what the last run saw; the server's answer at start-up
// is who the user is now, and every view of them shows that.
TEST_F(KarVoAppTest, RestoredSessionTakesTheUserFromTheServersProfile)
{
    backend.route("GET", "/auth/profile",
                  FakeReply::json(
                      QJsonObject{{"id", 12}, {"username", "demo"}, {"display_name", "新名字"}, {"bio", "画画的人"}}));
    storeSession();
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_TRUE(waitUntil([&] { return app->shell().column() != nullptr; })) << "the wide layout";

    ASSERT_TRUE(waitUntil([&] { return app->shell().column()->userName()->text() == QStringLiteral("新名字"); }))
        << app->shell().column()->userName()->text().toStdString();
    const std::shared_ptr<const User> user = container->read(authProvider).user;
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->bio, QStringLiteral("画画的人"));
    EXPECT_TRUE(waitUntil([&] { return preferences->getString("current_user_json").value_or("").contains("新名字"); }))
        << "the next start restores the fresh user";
}

TEST_F(KarVoAppTest, SignOutLeavesEveryPageForLogin)
{
    storeSession();
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    app->navigator().pushNamed("/settings");
    // The session ends without a screen: it reaches the navigator through the API client's key.
    EXPECT_EQ(ApiClient::navigatorKey().currentState(), &app->navigator());

    await(container->readNotifier(authProvider).logout());
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    EXPECT_EQ(app->navigator().depth(), 1);
    EXPECT_TRUE(waitUntil([&] { return !app->shell().isWide(); }));
}

TEST_F(KarVoAppTest, DemoAccountSignsInFromTheLoginPageAndReachesTheWideHomeShell)
{
    DemoData::install(backend);
    const auto app = start(signingInSession());
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    EXPECT_FALSE(app->shell().isWide()) << "the login page is public";

    signInAsDemo(*app);
    EXPECT_NE(qobject_cast<HomeScreen *>(app->navigator().currentPage()), nullptr);
    EXPECT_TRUE(container->read(authProvider).isSignedIn());
    EXPECT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
}

TEST_F(KarVoAppTest, DemoAccountFindsItsConversationsOnTheMessagesTab)
{
    const auto app = startInDemoWorld(400);
    signInAsDemo(*app);

    container->readNotifier(currentTabIndexProvider).setState(HomeTabs::messages);
    MessagesTab *tab = nullptr;
    const auto titles = [&] {
        QStringList shown;
        tab = app->findChild<MessagesTab *>();
        for (const int index : tab ? tab->list()->liveIndexes() : QList<int>())
            if (auto *tile = qobject_cast<KarvoConversationTile *>(tab->list()->rowWidget(index)))
                shown << tile->title()->text();
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 5; })) << titles().join(',').toStdString();
    EXPECT_EQ(titles(), QStringList({"小雨", "上海漫展同好会", "阿明", "麻薯", "手办交流群"}));
    EXPECT_EQ(container->read(unreadMessagesCountProvider), 3) << "the badge sums the demo's unread counts";
    for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
        app->resize(size);
        QCoreApplication::processEvents();
        testing_support::saveScreenshot(*app,
                                        QStringLiteral("messages/demo_%1x%2.png").arg(size.width()).arg(size.height()));
    }
}

// What the user has just read stays read when they come back to the list,
// narrow and wide: the tab badge and the row follow the server's answer to
// the reload, which is asked again and counts the conversation as read.
TEST_F(KarVoAppTest, AConversationReadStaysReadAfterGoingBackToTheMessagesTab)
{
    const auto app = startInDemoWorld(400);
    signInAsDemo(*app);
    auto *home = qobject_cast<HomeScreen *>(app->navigator().currentPage());
    ASSERT_NE(home, nullptr);
    finishTransition(app->navigator());
    testing_support::clickThroughWindow(home->bottomBar()->tab(HomeTabs::messages));

    MessagesTab *tab = nullptr;
    const auto tileTitled = [&](const QString &title) -> KarvoConversationTile * {
        tab = app->findChild<MessagesTab *>();
        for (const int index : tab ? tab->list()->liveIndexes() : QList<int>())
            if (auto *tile = qobject_cast<KarvoConversationTile *>(tab->list()->rowWidget(index));
                tile && tile->title()->text() == title)
                return tile;
        return nullptr;
    };
    const auto shownTabBadge = [&] {
        return app->shell().isWide() ? app->shell().column()->tabBadge(HomeTabs::messages)
                                     : home->bottomBar()->badge(HomeTabs::messages);
    };
    ASSERT_TRUE(waitUntil([&] { return tileTitled("麻薯") != nullptr; }));
    ASSERT_EQ(container->read(unreadMessagesCountProvider), 3);

    struct Case {
        QSize window;
        QString title;
        int unreadLeft;
    };
    for (const Case &c : {Case{QSize(400, 800), "小雨", 1}, Case{QSize(1280, 800), "麻薯", 0}}) {
        SCOPED_TRACE(c.title.toStdString());
        app->resize(c.window);
        QCoreApplication::processEvents();
        ASSERT_EQ(app->shell().isWide(), c.window.width() > 1000);
        KarvoConversationTile *tile = tileTitled(c.title);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(tile->unreadBadge()->isVisible());
        testing_support::clickThroughWindow(tile);
        ASSERT_TRUE(waitUntil([&] { return app->navigator().currentPage() != home; }));
        finishTransition(app->navigator());
        ASSERT_TRUE(waitUntil([&] { return container->read(unreadMessagesCountProvider) == c.unreadLeft; }));

        // A reload that reaches the list after the server has been asked again.
        bool asked = false;
        bool reloaded = false;
        QObject listening;
        QObject::connect(&backend, &FakeBackend::requestReceived, &listening, [&](const RecordedRequest &request) {
            asked = asked || (request.method == "GET" && request.path == QStringLiteral("/chat/sessions"));
        });
        const ProviderSubscription following = container->listen(
            conversationsProvider, [&](const ConversationsState &) { reloaded = reloaded || asked; }, false);
        testing_support::keyThroughWindow(app->navigator().currentPage(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return app->navigator().currentPage() == home; }));
        ASSERT_TRUE(waitUntil([&] { return !app->navigator().runningTransition(); })) << "the chat has slid away";
        EXPECT_TRUE(waitUntil([&] { return reloaded; }))
            << "coming back asks the server, not an answer from before the read";

        EXPECT_EQ(container->read(unreadMessagesCountProvider), c.unreadLeft);
        const QString badgeText = c.unreadLeft > 0 ? QString::number(c.unreadLeft) : QString();
        EXPECT_EQ((shownTabBadge()->isVisible() ? shownTabBadge()->text() : QString()).toStdString(),
                  badgeText.toStdString());
        ASSERT_NE(tileTitled(c.title), nullptr);
        EXPECT_FALSE(tileTitled(c.title)->unreadBadge()->isVisible()) << "the row just read shows no unread count";
    }
}

TEST_F(KarVoAppTest, OfflineBannerStandsAboveEveryPageWhileOffline)
{
    const auto app = start();
    app->resize(480, 800);
    app->show();
    app->setOnline(true);
    EXPECT_FALSE(app->offlineBanner().isVisible());

    app->setOnline(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->offlineBanner().isVisible());
    EXPECT_GT(app->offlineBanner().height(), 0);
    const QList<QLabel *> texts = app->offlineBanner().findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QLabel *label) {
        return label->isVisible() && label->text() == OfflineBanner::text && label->height() > 0;
    })) << "the bar says why it is there";
    EXPECT_LE(app->offlineBanner().geometry().bottom(), app->navigator().mapTo(app.get(), QPoint(0, 0)).y());

    ASSERT_TRUE(arrivedAt(*app, "/login"));
    EXPECT_TRUE(app->offlineBanner().isVisible());
    app->setOnline(true);
    EXPECT_FALSE(app->offlineBanner().isVisible());
}

// The watcher loads the platform's network backends: the first frame does not wait for it.
TEST_F(KarVoAppTest, ConnectivityWatcherStartsOnceAfterTheFirstFrame)
{
    const auto app = start();
    EXPECT_EQ(connectivityStarts, 0) << "not when built";
    app->resize(1200, 800);
    app->show();
    EXPECT_EQ(connectivityStarts, 0) << "not before the first frame";
    EXPECT_FALSE(app->offlineBanner().isVisible()) << "the banner starts from online";

    ASSERT_TRUE(waitUntil([&] { return connectivityStarts > 0; }));
    EXPECT_TRUE(app->windowHandle()->isExposed());
    app->hide();
    app->show();
    QTest::qWait(100);
    EXPECT_EQ(connectivityStarts, 1);
}

TEST_F(KarVoAppTest, LookFollowsTheStoredThemeAndEveryLaterChange)
{
    await(preferences->setString("theme_mode", "dark"));
    const auto app = start();
    EXPECT_TRUE(AppColors::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppColors::background());
    EXPECT_EQ(app->shell().content()->palette().color(QPalette::Window), AppColors::background())
        << "the shell is built in the stored look";

    const ThemeMode changes[] = {ThemeMode::Light, ThemeMode::Dark, ThemeMode::Light};
    for (ThemeMode mode : changes) {
        await(container->readNotifier(themeProvider).setThemeMode(mode));
        EXPECT_EQ(AppColors::isDark(), mode == ThemeMode::Dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppColors::background());
    }
}

// Views built in one look take the next one while they are shown.
TEST_F(KarVoAppTest, ShownHomeShellTakesEveryLaterTheme)
{
    storeSession();
    await(preferences->setString("theme_mode", "light"));
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
    auto *home = qobject_cast<HomeScreen *>(app->navigator().currentPage());
    ASSERT_NE(home, nullptr);
    const AuthenticatedShell &shell = app->shell();

    struct Probe {
        const char *what;
        std::function<QColor()> shown;
        std::function<QColor()> expected;
    };
    const auto window = [](const QWidget *w) { return w->palette().color(QPalette::Window); };
    const auto text = [](const QWidget *w) { return w->palette().color(QPalette::WindowText); };
    const Probe probes[] = {
        {"column background", [&] { return window(shell.column()); }, &AppColors::background},
        {"content background", [&] { return window(shell.content()); }, &AppColors::background},
        {"column user name", [&] { return text(shell.column()->userName()); }, &AppColors::textPrimary},
        {"column user handle", [&] { return text(shell.column()->userHandle()); }, &AppColors::textSecondary},
        {"drawer background", [&] { return window(home->drawerContent()); },
         [] { return QColor(AppColors::isDark() ? Qt::black : Qt::white); }},
        {"drawer handle", [&] { return text(home->drawerContent()->handleLabel()); }, &AppColors::textSecondary},
    };
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        const QColor before = AppColors::background();
        await(container->readNotifier(themeProvider).setThemeMode(mode));
        ASSERT_NE(AppColors::background(), before) << "the two looks differ";
        for (const Probe &probe : probes)
            EXPECT_EQ(probe.shown().name(), probe.expected().name())
                << probe.what << (mode == ThemeMode::Dark ? " after dark" : " after light");
    }
}

// No page is a dead end: whatever a route opens over the home screen (the
// pages still waiting for their own screens, and the error page) comes with
// an app bar whose back arrow leads home again.
TEST_F(KarVoAppTest, EveryPageOpenedOverHomeHasAWayBack)
{
    storeSession();
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); })); // lets the splash finish its work
    Navigator &navigator = app->navigator();
    finishTransition(navigator);
    User someone;
    someone.id = 7;

    const std::vector<std::pair<QString, QVariant>> routes = {
        {"/notifications", {}},
        {"/friends", {}},
        {"/create-post", {}},
        {"/edit-profile", {}},
        {"/identity-center", {}},
        {"/identity-application", {}},
        {"/settings", {}},
        {"/settings/deployments", {}},
        {"/blocked-users", {}},
        {"/privacy_policy", {}},
        {"/terms_of_service", {}},
        {"/open_source", {}},
        {"/comic/timeline", {}},
        {"/comic/upload", {}},
        {"/comic/my-events", {}},
        {"/communities", {}},
        {"/communities/create", {}},
        {"/post/12", {}},
        {"/topics/cosplay", {}},
        {"/comic/detail/5", {}},
        {"/comic/edit/6", {}},
        {"/communities/8", {}},
        {"/communities/8/chat", {}},
        {"/communities/8/manage", {}},
        {"/profile/7", QVariant::fromValue(someone)},
        {"/identity-detail", {}},
        {"/nowhere", {}},
    };
    for (const auto &[name, arguments] : routes) {
        SCOPED_TRACE(name.toStdString());
        navigator.pushNamed(name, arguments);
        finishTransition(navigator);
        // The app bar's back button, or on a page with a header of its own (the composer, a
        // community's banner) the button that says it goes back or closes.
        QAbstractButton *back = nullptr;
        if (auto *bar = navigator.currentPage()->findChild<AppBar *>(); bar && bar->isVisible())
            back = bar->backButton();
        for (QAbstractButton *button : navigator.currentPage()->findChildren<QAbstractButton *>()) {
            if (!back && button->isVisible()
                && (button->toolTip() == QStringLiteral("返回") || button->toolTip() == QStringLiteral("关闭")))
                back = button;
        }
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->isVisible());

        QTest::mouseClick(back, Qt::LeftButton);
        finishTransition(navigator);
        EXPECT_EQ(navigator.currentRouteName(), std::optional<QString>("/home"));
    }

    navigator.pushNamed("/nowhere");
    finishTransition(navigator);
    EXPECT_EQ(navigator.currentPage()->findChild<AppBar *>()->title(), "Error");
}

// A button: a Qt one, or a view the client draws as one (its class says so).
bool pressable(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget)
           || QByteArray(widget->metaObject()->className()).endsWith("Button");
}

// A control that shows no words of its own: no text and no label inside it.
bool showsNoWords(const QWidget *control)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(control);
        button && !button->text().trimmed().isEmpty())
        return false;
    const QList<QLabel *> labels = control->findChildren<QLabel *>();
    return std::none_of(labels.begin(), labels.end(),
                        [](const QLabel *label) { return label->isVisible() && !label->text().trimmed().isEmpty(); });
}

// The shown controls of the window that show only an icon and have no
// tooltip to name them, each by the last few names of the widgets around it.
// A switch is named by the row it sits in.
QStringList unnamedIconButtons(const QWidget *window)
{
    QStringList unnamed;
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->isVisible() || !pressable(control) || qobject_cast<const ToggleSwitch *>(control)
            || !showsNoWords(control) || !control->toolTip().trimmed().isEmpty())
            continue;
        QStringList path;
        for (const QObject *o = control; o && o != window && path.size() < 4; o = o->parent())
            path.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                   : o->objectName());
        unnamed << path.join(QLatin1Char('/'));
    }
    return unnamed;
}

// Every page a signed-in user reaches, in the wide and the narrow layout: no
// button that shows only an icon leaves the pointer resting on it without its name.
TEST_F(KarVoAppTest, EveryIconOnlyButtonNamesItselfToThePointer)
{
    const auto app = startInDemoWorld(1280);
    Navigator &navigator = app->navigator();
    QStringList unnamed;
    const auto look = [&](const QString &where) {
        finishTransition(navigator);
        // The page's loads and the pictures they name have landed once the backend has been quiet a while.
        qsizetype seen = -1;
        waitUntil([&] {
            const bool quiet = seen == backend.requests().size();
            seen = backend.requests().size();
            QTest::qWait(150);
            return quiet;
        });
        for (const QString &button : unnamedIconButtons(app.get()))
            unnamed << where + QStringLiteral(": ") + button;
    };
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    look(QStringLiteral("/login"));
    signInAsDemo(*app);
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));

    for (const QSize size : {QSize(1280, 800), QSize(400, 800)}) {
        app->resize(size);
        for (int tab = 0; tab < HomeTabs::count; ++tab) {
            container->readNotifier(currentTabIndexProvider).setState(tab);
            look(QStringLiteral("tab %1 at %2 px").arg(tab).arg(size.width()));
        }
    }

    container->readNotifier(currentTabIndexProvider).setState(HomeTabs::messages);
    auto *messages = app->findChild<MessagesTab *>();
    ASSERT_NE(messages, nullptr);
    KarvoConversationTile *firstChat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (const int index : messages->list()->liveIndexes())
            if ((firstChat = qobject_cast<KarvoConversationTile *>(messages->list()->rowWidget(index))))
                return true;
        return false;
    }));
    testing_support::clickThroughWindow(firstChat);
    ASSERT_EQ(navigator.depth(), 2) << "the click opened the chat";
    look(QStringLiteral("chat"));
    navigator.pop();

    app->resize(1280, 800);
    User someone;
    someone.id = 3;
    const std::vector<std::pair<QString, QVariant>> routes = {
        {"/create-post", {}},        {"/settings", {}},
        {"/notifications", {}},      {"/friends", {}},
        {"/edit-profile", {}},       {"/identity-center", {}},
        {"/blocked-users", {}},      {"/topics", {}},
        {"/comic/timeline", {}},     {"/comic/my-events", {}},
        {"/communities", {}},        {"/communities/1", {}},
        {"/communities/1/chat", {}}, {"/communities/1/manage", {}},
        {"/post/101", {}},           {"/profile/3", QVariant::fromValue(someone)},
    };
    for (const auto &[name, arguments] : routes) {
        navigator.pushNamed(name, arguments);
        look(name);
        navigator.popUntil([](const Route &route) { return route.name() == std::optional<QString>("/home"); });
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
}

// A signed-out user reads the agreement and the privacy policy and comes back to sign in.
TEST_F(KarVoAppTest, LegalPagesOpenedFromTheLoginPageLeadBackToIt)
{
    const auto app = start();
    app->resize(480, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    Navigator &navigator = app->navigator();
    finishTransition(navigator);
    auto *login = qobject_cast<LoginScreen *>(navigator.currentPage());
    ASSERT_NE(login, nullptr);

    for (const QString &link : {QStringLiteral("《用户协议》"), QStringLiteral("《隐私政策》")}) {
        SCOPED_TRACE(link.toStdString());
        QTest::mouseClick(login->agreementLine()->spanLabel(link), Qt::LeftButton);
        finishTransition(navigator);
        ASSERT_NE(navigator.currentPage(), login);
        auto *bar = navigator.currentPage()->findChild<AppBar *>();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->backButton()->isVisible());

        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        finishTransition(navigator);
        EXPECT_EQ(navigator.currentPage(), login);
    }
}

// With the setting "system" the look follows the desktop turning dark and
// light while the client runs; a chosen look stays, and choosing "system"
// again takes the platform's brightness of that moment.
TEST_F(KarVoAppTest, SystemThemeFollowsThePlatformWhileRunning)
{
    AppColors::setPlatformBrightness(Brightness::Light);
    const auto app = start();
    ASSERT_FALSE(AppColors::isDark());

    platformTurns(*app, true);
    EXPECT_TRUE(AppColors::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF000000u);

    platformTurns(*app, false);
    EXPECT_FALSE(AppColors::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);

    await(container->readNotifier(themeProvider).setThemeMode(ThemeMode::Light));
    platformTurns(*app, true);
    EXPECT_FALSE(AppColors::isDark()) << "a chosen look does not follow the platform";
    await(container->readNotifier(themeProvider).setThemeMode(ThemeMode::System));
    EXPECT_TRUE(AppColors::isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF000000u);
}

TEST_F(KarVoAppTest, FirstPointerPressAnywhereUnlocksAudioOnce)
{
    const auto app = start();
    app->resize(480, 800);
    app->show();
    EXPECT_EQ(audio->calls, 0);

    QTest::mouseClick(&app->navigator(), Qt::LeftButton);
    QTest::mouseClick(app.get(), Qt::LeftButton);
    EXPECT_EQ(audio->calls, 1);
}

// Until it is answered the cookie question may not be dismissed: every back
// input through the window leaves it up over the splash, and the user still
// answers it afterwards.
TEST_F(KarVoAppTest, BackInputsOverTheUnansweredCookieQuestionLeaveItUp)
{
    storeSession();
    await(preferences->remove("cookie_consent"));
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    const auto shownQuestion = [&]() -> CookieConsentSheet * {
        for (CookieConsentSheet *sheet : app->findChildren<CookieConsentSheet *>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownQuestion() != nullptr; }));
    QWindow *window = app->windowHandle();
    const QPoint onTheSheet = shownQuestion()->mapTo(app.get(), shownQuestion()->rect().center());

    const std::vector<std::pair<const char *, std::function<void()>>> backInputs = {
        {"Escape", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"Alt+Left", [&] { QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier); }},
        {"mouse back", [&] { QTest::mouseClick(window, Qt::BackButton, {}, onTheSheet); }},
    };
    for (const auto &[name, press] : backInputs) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 2; ++i) {
            press();
            QCoreApplication::processEvents();
        }
        EXPECT_NE(shownQuestion(), nullptr);
        EXPECT_EQ(app->navigator().currentRouteName(), std::optional<QString>(AppRoutes::splash));
    }

    testing_support::clickThroughWindow(shownQuestion()->acceptButton());
    EXPECT_TRUE(waitUntil([&] { return preferences->getBool("cookie_consent") == std::optional<bool>(true); }));
    EXPECT_TRUE(arrivedAt(*app, "/home"));
}

// A second start on the same data folder (here beside the test, as another
// process would be): the running client's minimised window comes back to the
// front and the chat link it was given opens there, over the page it showed.
TEST_F(KarVoAppTest, ALaterStartBringsTheWindowToTheFrontAndOpensItsChatLink)
{
    storeSession();
    const auto app = start();
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(dir.path());
    ASSERT_NE(instance, nullptr);
    (new LaterStarts(*instance))->answerWith(*app);
    app->showMinimized();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

    ASSERT_TRUE(testing_support::laterStartOn(dir.path(), {"karvo", "--ignored", "/chat/7"}));

    EXPECT_TRUE(waitUntil([&] { return app->isActiveWindow(); }));
    EXPECT_FALSE(app->isMinimized());
    const auto openedChat = [&]() -> const ChatRoomScreen * {
        auto *room = qobject_cast<ChatRoomScreen *>(app->navigator().currentPage());
        return room && room->conversation().id == 7 ? room : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return openedChat() != nullptr; }));
    app->navigator().pop();
    EXPECT_NE(qobject_cast<ChatDeepLinkScreen *>(app->navigator().currentPage()), nullptr);
}

// Two starts of one double click: the second hands its link over while the
// first is still opening its preferences. The link opens once the window has
// left its first page, over home, so that going back from it leads home.
TEST_F(KarVoAppTest, ALaterStartHandedOverBeforeTheWindowShowsOpensItsLinkOverHome)
{
    startWithChatLink([&](LaterStarts &) { return testing_support::laterStartOn(dir.path(), {"karvo", "/chat/7"}); });
}

// "karvo /chat/7" with no client running opens that chat the same way.
TEST_F(KarVoAppTest, AChatLinkGivenToTheFirstStartOpensOverHome)
{
    startWithChatLink([](LaterStarts &laterStarts) {
        laterStarts.openOwnLink({"karvo", "/chat/7"});
        return true;
    });
}

// Signed out, a chat link waits for the sign-in instead of opening a second
// sign-in page: once signed in, the chat opens over home.
TEST_F(KarVoAppTest, AChatLinkGivenWhileSignedOutOpensAfterTheSignIn)
{
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(dir.path());
    ASSERT_NE(instance, nullptr);
    const auto app = startInDemoWorld(1200);
    (new LaterStarts(*instance))->answerWith(*app);
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    QSignalSpy handedOver(instance.get(), &SingleInstance::laterStart);
    ASSERT_TRUE(testing_support::laterStartOn(dir.path(), {"karvo", "/chat/10"}));
    ASSERT_TRUE(waitUntil([&] { return handedOver.count() == 1; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(app->navigator().depth(), 1) << "the link opened nothing over the sign-in page";

    // Home shows only for a moment before the chat opens over it.
    LoginScreen *login = typedOnLogin(*app, DemoData::password);
    ASSERT_NE(login, nullptr);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        auto *room = qobject_cast<ChatRoomScreen *>(app->navigator().currentPage());
        return room && room->conversation().id == 10;
    }));
    EXPECT_EQ(app->navigator().routes().at(0)->name(), AppRoutes::home);
}

// What the sign-in page shows is what is so: a new account is signed in and
// goes home (the next start opens its home), with nothing of the page it
// came from left beneath.
TEST_F(KarVoAppTest, ARegisteredAccountIsSignedInAndAtHome)
{
    DemoData::install(backend);
    AuthNotifier::Services session = signingInSession();
    session.register_ = [](QJsonObject fields) { return AuthService::instance().register_(std::move(fields)); };
    const auto app = start(session, {conversationsServicesProvider.overrideWithValue(demoChats())});
    app->resize(1200, 800);
    app->show();
    LoginScreen *login = typedOnLogin(*app, QStringLiteral("an earlier try"));
    ASSERT_NE(login, nullptr);
    testing_support::clickThroughWindow(login->registerButton());
    ASSERT_TRUE(arrivedAt(*app, "/register"));
    finishTransition(app->navigator());
    auto *registration = qobject_cast<RegisterScreen *>(app->navigator().currentPage());
    ASSERT_NE(registration, nullptr);
    registration->usernameField()->setText(QStringLiteral("新朋友"));
    registration->emailField()->setText(QStringLiteral("newcomer@163.com"));
    registration->codeRow()->codeField()->setText(QStringLiteral("123456"));
    registration->passwordField()->setText(QStringLiteral("password-2026"));
    registration->confirmationField()->setText(QStringLiteral("password-2026"));
    registration->agreementBox()->setChecked(true);
    testing_support::keyThroughWindow(registration->confirmationField()->lineEdit(), Qt::Key_Return);

    ASSERT_TRUE(arrivedAt(*app, "/home"));
    EXPECT_EQ(app->navigator().depth(), 1) << "no sign-in page stays beneath home";
    const AuthState state = container->read(authProvider);
    ASSERT_TRUE(state.isSignedIn());
    EXPECT_EQ(state.user->email, QStringLiteral("newcomer@163.com"));
    EXPECT_EQ(preferences->getString("access_token"), state.token) << "the next start opens this account's home";
    EXPECT_EQ(backend.requestsTo("POST", "/auth/register").size(), 1);
}

// After five refused passwords the server wants a code for that address only:
// typing another address hides the code row and signs in without a code, and
// the row comes back with the address it was asked for.
TEST_F(KarVoAppTest, TheCodeRowBelongsToTheAddressItWasAskedFor)
{
    const auto app = startInDemoWorld(1200);
    LoginScreen *login = typedOnLogin(*app, QStringLiteral("wrong"));
    ASSERT_NE(login, nullptr);
    for (int attempt = 1; attempt <= 6; ++attempt) {
        testing_support::clickThroughWindow(login->loginButton());
        ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/auth/login").size() == attempt; }));
        ASSERT_TRUE(waitUntil([&] { return !login->isBusy(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return login->codeRow()->isVisible(); })) << "the sixth answer asked for a code";

    const auto retype = [&](const QString &address) {
        testing_support::keyThroughWindow(login, Qt::Key_A, Qt::ControlModifier);
        testing_support::typeThroughWindow(login, address);
        ASSERT_EQ(login->emailField()->text(), address);
    };
    testing_support::clickThroughWindow(login->emailField()->lineEdit());
    ASSERT_NO_FATAL_FAILURE(retype(DemoData::secondEmail));
    EXPECT_FALSE(login->codeRow()->isVisible());
    ASSERT_NO_FATAL_FAILURE(retype(QStringLiteral(" DEMO@karvo.test")));
    EXPECT_TRUE(login->codeRow()->isVisible()) << "the address the code was asked for, as typed again";
    ASSERT_NO_FATAL_FAILURE(retype(DemoData::secondEmail));
    EXPECT_FALSE(login->codeRow()->isVisible());
    login->passwordField()->setText(DemoData::password);
    testing_support::clickThroughWindow(login->loginButton());
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_EQ(backend.requestsTo("POST", "/auth/login").size(), 7);
    const QJsonObject sent = backend.requestsTo("POST", "/auth/login").last().json();
    EXPECT_EQ(sent.value("email").toString(), DemoData::secondEmail);
    EXPECT_FALSE(sent.contains("email_code"));
}

// A session that ends by itself leaves its address on the sign-in page.
TEST_F(KarVoAppTest, AnExpiredSessionLeavesItsAddressOnTheSignInPage)
{
    const auto app = startInDemoWorld(1200);
    signInAsDemo(*app);
    backend.requireTokens({});
    backend.route("POST", "/auth/refresh", FakeReply::json(QJsonObject{{"detail", "Token expired"}}, 401));
    container->readNotifier(currentTabIndexProvider).setState(HomeTabs::messages);

    ASSERT_TRUE(arrivedAt(*app, "/login"));
    auto *login = qobject_cast<LoginScreen *>(app->navigator().currentPage());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->emailField()->text(), DemoData::email);
    EXPECT_TRUE(login->passwordField()->text().isEmpty());
}

// Signing out shows the sign-in page, and nothing asks the server for the
// signed-out account's data afterwards.
TEST_F(KarVoAppTest, ASignOutAsksTheServerForNothingOfTheAccount)
{
    const auto app = startInDemoWorld(1200);
    signInAsDemo(*app);
    container->readNotifier(currentTabIndexProvider).setState(HomeTabs::messages);
    // Signed out from a chat opened on the messages tab.
    KarvoConversationTile *tile = nullptr;
    finishTransition(app->navigator());
    ASSERT_TRUE(waitUntil([&] {
        auto *tab = app->findChild<MessagesTab *>();
        if (!tab || container->read(conversationsProvider).isLoading)
            return false;
        for (const int index : tab->list()->liveIndexes())
            if ((tile = qobject_cast<KarvoConversationTile *>(tab->list()->rowWidget(index))))
                return testing_support::reachableAtCentre(tile);
        return false;
    }));
    testing_support::clickThroughWindow(tile);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoomScreen *>(app->navigator().currentPage()) != nullptr; }));
    finishTransition(app->navigator());
    ASSERT_TRUE(waitUntil([&] { return app->shell().column() != nullptr; }));
    auto *signOut = app->shell().column()->findChild<QPushButton *>(QStringLiteral("wide_navigation_logout"));
    ASSERT_NE(signOut, nullptr);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const qsizetype before = backend.requests().size();

    testing_support::clickThroughWindow(signOut);
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    ASSERT_TRUE(waitUntil([&] { return !preferences->getString("access_token"); }));
    QTest::qWait(500); // what the sign-out set off has reached the server by now
    const QList<RecordedRequest> after = backend.requests().mid(before);
    for (const RecordedRequest &request : after)
        EXPECT_TRUE(request.path.startsWith(QLatin1String("/auth/")) || request.path == QLatin1String("/app/version"))
            << request.method.constData() << ' ' << request.path.toStdString();
}

TEST(LaterStarts, OnlyAConversationsRouteIsAChatLink)
{
    const std::vector<std::pair<QStringList, std::optional<QString>>> cases = {
        {{"karvo", "/chat/7"}, "/chat/7"},
        {{"karvo", "-platform", "xcb", "/chat/12"}, "/chat/12"},
        {{"/chat/7"}, std::nullopt}, // the program's own name
        {{"karvo"}, std::nullopt},
        {{"karvo", "/chat/"}, std::nullopt},
        {{"karvo", "/chat/7x"}, std::nullopt},
        {{"karvo", "/post/7"}, std::nullopt},
        {{"karvo", "x/chat/7"}, std::nullopt},
    };
    for (const auto &[arguments, link] : cases)
        EXPECT_EQ(chatLinkIn(arguments), link) << arguments.join(' ').toStdString();
}

// The token comes from the secret store after the window is up: the splash
// waits for the session to be restored and goes home; the login page never
// shows on the way.
TEST_F(KarVoAppTest, ATokenReadAfterTheWindowShowsLeadsHomeWithoutTheLoginPage)
{
    storeSession();
    preferences =
        PreferencesStore::openWithoutToken(dir.filePath("prefs.json"), testing_support::promptPreferenceWrites());
    const auto app = start();
    QStringList routes;
    QObject::connect(&app->navigator(), &Navigator::stackChanged, app.get(),
                     [&] { routes << app->navigator().currentRouteName().value_or(QString()); });
    app->resize(1200, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(app->navigator().currentRouteName(), std::optional<QString>(AppRoutes::splash));

    await(preferences->loadToken(std::make_shared<FileSecretStore>(dir.filePath("secret"))));

    ASSERT_TRUE(arrivedAt(*app, "/home"));
    EXPECT_FALSE(routes.contains("/login")) << routes.join(", ").toStdString();
    EXPECT_EQ(container->read(authProvider).token, std::optional<QString>("stored-token"));
}

// A second start on the same data folder finds the window where the last run
// left it: its place and size, and whether it was maximised. Ctrl+Q closes it
// as the window's close button does, which ends a run.
TEST_F(KarVoAppTest, TheNextStartRestoresTheWindowThatCtrlQClosed)
{
    const QRect placed(60, 40, 640, 480);
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        auto app = start();
        if (!maximised) {
            EXPECT_FALSE(app->restorePlacement()) << "the very first run finds nothing to restore";
        }
        app->setGeometry(placed);
        maximised ? app->showMaximized() : app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));

        ASSERT_EQ(app->isMaximized(), maximised);
        // As a keyboard sends the chord: Ctrl goes down on its own first.
        QTest::keyPress(app->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(app->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyRelease(app->windowHandle(), Qt::Key_Control, Qt::NoModifier);
        EXPECT_FALSE(app->isVisible()) << "Ctrl+Q closed the window";

        const auto again = nextRunAfter(std::move(app));
        ASSERT_TRUE(again->restorePlacement());
        again->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
        EXPECT_EQ(again->isMaximized(), maximised);
        EXPECT_EQ(maximised ? again->normalGeometry() : again->geometry(), placed);
    }
}

// A window left at an edge of the screen comes back exactly there, framed or
// not (a desktop without a window manager draws no frame); one that no longer
// fits the screen comes back moved, and if need be shrunk, into it.
TEST_F(KarVoAppTest, TheNextStartPutsTheWindowWhereItWasLeftInsideTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(640, 480);
    const QRect atBottomRight(screen.bottomRight() - QPoint(size.width() - 1, size.height() - 1), size);
    // Where the window is left, frame included, and where it comes back.
    struct Case {
        const char *name;
        QRect left;
        QRect restored;
    };
    const Case cases[] = {
        {"at the top-left corner", QRect(screen.topLeft(), size), QRect(screen.topLeft(), size)},
        {"at the bottom-right corner", atBottomRight, atBottomRight},
        {"partly past the bottom-right corner", atBottomRight.translated(300, 200), atBottomRight},
        {"larger than the screen", QRect(screen.topLeft(), screen.size() + QSize(300, 200)), screen},
    };
    for (const bool framed : {true, false}) {
        auto app = start();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (framed ? ", framed" : ", without a frame"));
            app->setWindowFlag(Qt::FramelessWindowHint, !framed);
            app->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
            const QMargins frame = app->windowHandle()->frameMargins();
            ASSERT_EQ(frame.isNull(), !framed);
            app->setGeometry(c.left.marginsRemoved(frame));
            ASSERT_TRUE(waitUntil([&] { return app->frameGeometry() == c.left; })) << "left where the case says";
            app->close();

            app = nextRunAfter(std::move(app));
            app->setWindowFlag(Qt::FramelessWindowHint, !framed);
            ASSERT_TRUE(app->restorePlacement());
            app->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
            EXPECT_EQ(app->frameGeometry(), c.restored);
            EXPECT_EQ(app->geometry(), c.restored.marginsRemoved(frame));
        }
    }
}

// At 800 x 600 every entry of the navigation column shows in full without a
// scroll bar, and the last of them opens its page on a click.
TEST_F(KarVoAppTest, EveryEntryOfTheColumnShowsInAShortWindowWithoutScrolling)
{
    storeSession();
    const auto app = start();
    app->resize(800, 600);
    app->show();
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
    WideNavigationColumn *column = app->shell().column();
    ASSERT_NE(column, nullptr);
    QCoreApplication::processEvents();
    auto *scroll = column->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    const QRect shown = column->rect();
    for (QPushButton *entry : column->findChildren<QPushButton *>()) {
        SCOPED_TRACE(entry->objectName().toStdString());
        ASSERT_TRUE(entry->isVisible());
        const QRect place(entry->mapTo(column, QPoint()), entry->size());
        EXPECT_TRUE(shown.contains(place));
        if (scroll->widget()->isAncestorOf(entry)) {
            EXPECT_TRUE(QRect(QPoint(), scroll->viewport()->size())
                            .contains(QRect(entry->mapTo(scroll->viewport(), QPoint()), entry->size())));
        }
    }
    testing_support::clickThroughWindow(column->menuEntry(QStringLiteral("settings")));
    finishTransition(app->navigator());
    EXPECT_EQ(app->navigator().currentRouteName(), std::optional<QString>(AppRoutes::settings));

    app->resize(1280, 1000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(column->isPacked()) << "a tall window shows the entries at their full height";
}

// Each home tab keeps the bars its own scrolling left: a tab switch shows the
// new tab's, and a tab whose list cannot scroll shows them. In a wide window
// the headers stay whatever the list does.
TEST_F(KarVoAppTest, EachHomeTabKeepsItsOwnBarsAndWideWindowsKeepThemShown)
{
    const auto app = startInDemoWorld(400);
    signInAsDemo(*app);
    auto *home = qobject_cast<HomeScreen *>(app->navigator().currentPage());
    ASSERT_NE(home, nullptr);
    auto *feed = app->findChild<FeedTab *>();
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(waitUntil([&] { return feed->list()->maxScrollOffset() > 600; }));
    // A page kept from before shows at once; the server's page 1 replaces it before the scrolling starts.
    ASSERT_TRUE(waitUntil([&] { return container->read(feedProvider).lastUpdatedAt.has_value(); }));
    const auto barsShown = [&] { return container->read(barVisibleProvider); };
    const auto scrollFeedDown = [&] {
        for (int i = 0; i < 6; ++i)
            testing_support::wheelThroughWindow(feed->list()->viewport(), -1);
    };
    const auto showTab = [&](int tab) {
        container->readNotifier(currentTabIndexProvider).setState(tab);
        QCoreApplication::processEvents();
    };

    finishTransition(app->navigator());
    scrollFeedDown();
    ASSERT_TRUE(waitUntil([&] { return !barsShown(); })) << "scrolling the feed down hides its bars";

    showTab(1); // discover
    EXPECT_TRUE(barsShown()) << "the discover tab was never scrolled";
    auto *search = app->findChild<SearchTab *>();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(waitUntil([&] { return search->header()->height() == CollapsingTabHeader::fullHeight; }));
    EXPECT_TRUE(search->searchBar()->isVisible());

    showTab(HomeTabs::feed);
    EXPECT_FALSE(barsShown()) << "the feed is still scrolled down";

    showTab(HomeTabs::profile);
    EXPECT_TRUE(barsShown()) << "the profile tab was never scrolled";
    EXPECT_TRUE(waitUntil([&] { return home->barHiddenFraction() == 0.0; })) << "the tab bar is back in view";

    showTab(HomeTabs::feed);
    app->resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return home->isWide(); }));
    EXPECT_TRUE(barsShown()) << "the wide layout shows the headers";
    feed->list()->setScrollOffset(0);
    QCoreApplication::processEvents();
    scrollFeedDown();
    ASSERT_TRUE(waitUntil([&] { return feed->list()->verticalScrollBar()->value() > 200; }));
    EXPECT_TRUE(barsShown()) << "scrolling in a wide window leaves the headers";
    EXPECT_TRUE(waitUntil([&] { return feed->header()->height() == CollapsingTabHeader::fullHeight; }));
}

// The caret waits where the user types next: in the login page's e-mail
// field, and in the composer's text whichever page it was opened over (the
// messages tab, a post, a chat), even from a field that held the caret.
TEST_F(KarVoAppTest, TheCaretIsInTheLoginsFirstFieldAndInTheComposerOpenedFromAnyPage)
{
    const auto app = startInDemoWorld(1280);
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    ASSERT_TRUE(arrivedAt(*app, "/login"));
    finishTransition(app->navigator());
    auto *login = qobject_cast<LoginScreen *>(app->navigator().currentPage());
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->emailField()->lineEdit()->hasFocus());
    testing_support::typeThroughWindow(app.get(), QStringLiteral("abc"));
    EXPECT_EQ(login->emailField()->text(), QStringLiteral("abc"));
    login->emailField()->setText(QString());

    signInAsDemo(*app);
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
    Navigator &navigator = app->navigator();
    WideNavigationColumn *column = app->shell().column();
    const auto composeAndCheck = [&] {
        testing_support::clickThroughWindow(column->findChild<QPushButton *>("wide_navigation_compose"));
        finishTransition(navigator);
        auto *composer = qobject_cast<CreatePostScreen *>(navigator.currentPage());
        ASSERT_NE(composer, nullptr);
        EXPECT_TRUE(composer->textField()->hasFocus());
        testing_support::typeThroughWindow(app.get(), QStringLiteral("草稿"));
        EXPECT_EQ(composer->textField()->toPlainText(), QStringLiteral("草稿"));
        composer->textField()->clear();
        QTest::mouseClick(composer->closeButton(), Qt::LeftButton);
        finishTransition(navigator);
    };

    testing_support::clickThroughWindow(column->tabEntry(HomeTabs::messages));
    auto *home = qobject_cast<HomeScreen *>(navigator.currentPage());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !home->tabStack()->isTransitionRunning(); }));
    auto *messages = app->findChild<MessagesTab *>();
    ASSERT_NE(messages, nullptr);
    testing_support::clickThroughWindow(messages->searchBar()->field());
    ASSERT_TRUE(messages->searchBar()->field()->hasFocus());
    {
        SCOPED_TRACE("over the messages tab");
        composeAndCheck();
    }
    navigator.pushNamed(QStringLiteral("/post/101"));
    finishTransition(navigator);
    {
        SCOPED_TRACE("over a post");
        composeAndCheck();
    }
    navigator.pop();
    finishTransition(navigator);
    KarvoConversationTile *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (const int index : messages->list()->liveIndexes())
            if (auto *shown = qobject_cast<KarvoConversationTile *>(messages->list()->rowWidget(index));
                shown && shown->title()->text() == QStringLiteral("阿明"))
                tile = shown;
        return tile != nullptr;
    }));
    testing_support::clickThroughWindow(tile);
    finishTransition(navigator);
    auto *chat = qobject_cast<ChatRoomScreen *>(navigator.currentPage());
    ASSERT_NE(chat, nullptr);
    testing_support::clickThroughWindow(chat->inputField());
    ASSERT_TRUE(chat->inputField()->hasFocus());
    {
        SCOPED_TRACE("over a chat");
        composeAndCheck();
    }
}

// One entry of the column is highlighted at a time: a page of its menu takes
// the highlight from the tab beneath it, and going back gives it to the tab.
TEST_F(KarVoAppTest, OneEntryOfTheColumnIsHighlightedAtATime)
{
    storeSession();
    const auto app = start();
    app->resize(1280, 800);
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide(); }));
    WideNavigationColumn *column = app->shell().column();
    ASSERT_NE(column, nullptr);
    finishTransition(app->navigator());
    // The entries whose label is drawn in the accent colour.
    const auto highlighted = [&] {
        QStringList lit;
        for (QPushButton *entry : column->findChildren<QPushButton *>())
            for (QLabel *label : entry->findChildren<QLabel *>())
                if (label->isVisible() && label->palette().color(QPalette::WindowText) == AppColors::accent())
                    lit << label->text();
        return lit;
    };
    struct Case {
        int tab;
        const char *menu;
        QString tabLabel;
        QString menuLabel;
    };
    for (const Case &c : {Case{HomeTabs::profile, "edit-profile", "我的", "编辑个人资料"},
                          Case{HomeTabs::messages, "communities", "消息", "社群"}}) {
        SCOPED_TRACE(c.menu);
        testing_support::clickThroughWindow(column->tabEntry(c.tab));
        EXPECT_TRUE(waitUntil([&] { return highlighted() == QStringList{c.tabLabel}; }))
            << highlighted().join('|').toStdString();
        testing_support::clickThroughWindow(column->menuEntry(QString::fromLatin1(c.menu)));
        finishTransition(app->navigator());
        EXPECT_TRUE(waitUntil([&] { return highlighted() == QStringList{c.menuLabel}; }))
            << highlighted().join('|').toStdString();
        testing_support::keyThroughWindow(app.get(), Qt::Key_Escape);
        finishTransition(app->navigator());
        ASSERT_TRUE(arrivedAt(*app, "/home"));
        EXPECT_TRUE(waitUntil([&] { return highlighted() == QStringList{c.tabLabel}; }))
            << highlighted().join('|').toStdString();
    }
}

// The icon-only controls name themselves while the pointer rests on them:
// the narrow header's avatar, and the wide column's user entry with its "⋯".
TEST_F(KarVoAppTest, IconOnlyControlsNameThemselvesUnderThePointer)
{
    storeSession();
    const auto app = start();
    app->resize(400, 800);
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    ASSERT_TRUE(arrivedAt(*app, "/home"));
    finishTransition(app->navigator());
    const auto tipOver = [&](QWidget *target) {
        QTest::mouseMove(app->windowHandle(), QPoint(app->width() / 2, app->height() - 2));
        QToolTip::hideText();
        waitUntil([] { return !QToolTip::isVisible(); });
        // The column lays itself out over a few turns of the loop after a resize: point only once the
        // target is what the window has at its centre.
        const auto centre = [&] { return target->mapTo(app.get(), target->rect().center()); };
        waitUntil([&] {
            QWidget *hit = app->childAt(centre());
            return hit == target || target->isAncestorOf(hit);
        });
        QTest::mouseMove(app->windowHandle(), centre());
        waitUntil([] { return QToolTip::isVisible(); });
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    KarvoHeaderAvatar *avatar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (KarvoHeaderAvatar *shown : app->findChildren<KarvoHeaderAvatar *>())
            if (shown->isVisible())
                avatar = shown;
        return avatar != nullptr;
    }));
    EXPECT_EQ(tipOver(avatar), QStringLiteral("个人菜单"));

    app->resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return app->shell().isWide() && app->shell().column()->isVisible(); }));
    QCoreApplication::processEvents();
    auto *dots = app->shell().column()->findChild<SvgIconView *>(QStringLiteral("userMore"));
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(tipOver(dots), QStringLiteral("打开我的主页"));
    QToolTip::hideText();
}

// Pages opened over a narrow home tab and closed again leave it as it was:
// the tab bar in view and the tab at its top, whatever the feed's scrolling
// did to the bars before.
TEST_F(KarVoAppTest, BackFromPagesOverAHomeTabFindsItsBarsShown)
{
    const auto app = startInDemoWorld(400);
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    signInAsDemo(*app);
    Navigator &navigator = app->navigator();
    finishTransition(navigator);
    auto *home = qobject_cast<HomeScreen *>(navigator.currentPage());
    ASSERT_NE(home, nullptr);
    auto *feed = app->findChild<FeedTab *>();
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(waitUntil([&] { return feed->list()->maxScrollOffset() > 600; }));
    // A page kept from before shows at once; the server's page 1 replaces it before the scrolling starts.
    ASSERT_TRUE(waitUntil([&] { return container->read(feedProvider).lastUpdatedAt.has_value(); }));
    const auto barsShown = [&] { return container->read(barVisibleProvider); };
    for (int i = 0; i < 6; ++i)
        testing_support::wheelThroughWindow(feed->list()->viewport(), -1);
    ASSERT_TRUE(waitUntil([&] { return !barsShown(); }));
    // A notch back up brings the tab bar back, the feed still far from its top.
    testing_support::wheelThroughWindow(feed->list()->viewport(), 1);
    ASSERT_TRUE(waitUntil([&] { return home->barHiddenFraction() == 0.0; }));
    ASSERT_GT(feed->list()->verticalScrollBar()->value(), 200);

    testing_support::clickThroughWindow(home->bottomBar()->tab(HomeTabs::profile));
    ASSERT_TRUE(waitUntil([&] { return !home->tabStack()->isTransitionRunning(); }));
    auto *profile = app->findChild<ProfileTab *>();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitUntil([&] { return profile->header() && profile->header()->friendsText()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return home->barHiddenFraction() == 0.0; }));
    testing_support::clickThroughWindow(profile->header()->friendsText());
    finishTransition(navigator);
    auto *friends = qobject_cast<FriendsScreen *>(navigator.currentPage());
    ASSERT_NE(friends, nullptr);
    ASSERT_TRUE(waitUntil([&] { return friends->list() && !friends->list()->liveIndexes().isEmpty(); }));
    testing_support::clickThroughWindow(friends->list()->rowWidget(friends->list()->liveIndexes().first()));
    finishTransition(navigator);
    ASSERT_NE(qobject_cast<UserProfileScreen *>(navigator.currentPage()), nullptr);

    for (int i = 0; i < 2; ++i) {
        testing_support::keyThroughWindow(app.get(), Qt::Key_Escape);
        finishTransition(navigator);
    }
    ASSERT_EQ(navigator.currentPage(), home);
    EXPECT_TRUE(barsShown());
    EXPECT_TRUE(waitUntil([&] { return home->barHiddenFraction() == 0.0; }));
    EXPECT_TRUE(home->bottomBar()->isVisible());
    EXPECT_EQ(profile->list()->verticalScrollBar()->value(), 0);
}

} // namespace
