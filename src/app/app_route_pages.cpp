/*
 * Builds a new page on each call from the route's arguments and, where a page needs them, the
 * provider container and the shared services. The widgets are returned without a parent and no
 * pointer to them is kept, so the caller takes them over. Most methods only pass their arguments
 * on; the splash page gets a set of hooks into the providers, and the two sign-in pages each get a
 * session object of their own.
 */
#include "app/app_route_pages.h"

#include "app/home_provider_warm_up.h"
#include "platform/providers/provider_container.h"
#include "providers/auth/auth_provider.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/preferences_provider.h"
#include "screens/auth/auth_sign_in_session.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/comic/comic_detail_page.h"
#include "screens/comic/comic_my_events_page.h"
#include "screens/comic/comic_timeline_page.h"
#include "screens/comic/comic_upload_page.h"
#include "screens/community/community_chat_screen.h"
#include "screens/community/community_create_screen.h"
#include "screens/community/community_detail_screen.h"
#include "screens/community/community_list_screen.h"
#include "screens/community/community_manage_screen.h"
#include "screens/friends/friends_screen.h"
#include "screens/home/home_screen.h"
#include "screens/notifications/notifications_tab.h"
#include "screens/post/create_post_screen.h"
#include "screens/post/post_detail_screen.h"
#include "screens/profile/deployment/deployments_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/identity/identity_application_screen.h"
#include "screens/profile/identity/identity_center_screen.h"
#include "screens/profile/identity/identity_detail_screen.h"
#include "screens/profile/legal/open_source_screen.h"
#include "screens/profile/legal/privacy_policy_screen.h"
#include "screens/profile/legal/terms_of_service_screen.h"
#include "screens/profile/settings/blocked_users_screen.h"
#include "screens/profile/settings/settings_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "screens/splash/splash_screen.h"
#include "screens/topics/topic_search_results_screen.h"

// The container is kept by reference and must outlive this object as well as the hooks handed to
// the splash page.
AppRoutePages::AppRoutePages(ProviderContainer &container, AppServices services)
    : _container(container), _services(std::move(services))
{
}

// Collects what the splash page needs. The hooks capture the container's address and not this
// object, but deps.pages points here, so this object too must live as long as the page uses it.
SplashDependencies AppRoutePages::splashDependencies()
{
    ProviderContainer *container = &_container;
    SplashDependencies deps;
    // Read when the page is built: the page gets the value of that moment, and a later call reads
    // it again.
    deps.preferences = _container.read(preferencesProvider);
    deps.pages = this;
    deps.dataLayer = _services.dataLayer;
    deps.clock = _services.clock;
    deps.disconnectRealtime = _services.disconnectRealtime;
    deps.warmHomeProviders = [container] {
        warmHomeProviders(*container);
        // The home lists leave out what blocked users sent: the block list loads beside them.
        container->read(blockedUsersProvider);
    };
    // This hook, touchSession and acceptProfile go through the same authProvider, so they act on
    // one session state.
    deps.sessionRestored = [container] { return container->readNotifier(authProvider).restored(); };
    // The value read is dropped; only the act of reading the provider matters here.
    deps.touchSession = [container] { container->read(authProvider); };
    deps.acceptProfile = [container](const QJsonValue &profile) {
        container->readNotifier(authProvider).acceptProfile(profile);
    };
    return deps;
}

QWidget *AppRoutePages::splash()
{
    return new SplashScreen(splashDependencies());
}

QWidget *AppRoutePages::login()
{
    // The page's constructor needs the session, so the session is made first, without a parent.
    auto *session = new AuthSignInSession(_container);
    // The connection and the clock are dereferenced unchecked, so both must be set in the services
    // before this page is opened.
    auto *page = new LoginScreen(*session, *_services.realtimeConnection, *_services.clock);
    // From here the page owns the session. Qt deletes children in the base class destructor, so
    // the session is still there while LoginScreen's own destructor runs.
    session->setParent(page);
    return page;
}

QWidget *AppRoutePages::registration()
{
    // Same order as in login(): session, page, then ownership. The session is a new one, not
    // shared with a login page that may be open.
    auto *session = new AuthSignInSession(_container);
    auto *page = new RegisterScreen(*session, *_services.realtimeConnection, *_services.clock);
    session->setParent(page);
    return page;
}

QWidget *AppRoutePages::forgotPassword()
{
    return new ForgotPasswordScreen(*_services.clock);
}

// An absent initialTab is passed on as it is, which leaves the choice of tab to the screen. The
// data layer must be set, as it is dereferenced here.
QWidget *AppRoutePages::home(std::optional<int> initialTab)
{
    return new HomeScreen(_container, *_services.dataLayer, _services.friendOnline, initialTab);
}

QWidget *AppRoutePages::notifications()
{
    return new NotificationsTab();
}

QWidget *AppRoutePages::friends(const QString &title)
{
    return new FriendsScreen(title);
}

// Each argument may be absent independently of the others; nothing here checks that a community id
// comes with its name.
QWidget *AppRoutePages::createPost(std::optional<qint64> communityId, std::optional<QString> communityName,
                                   std::optional<Post> quotedPost)
{
    return new CreatePostScreen(communityId, communityName, quotedPost);
}

QWidget *AppRoutePages::editProfile()
{
    return new EditProfileScreen();
}

QWidget *AppRoutePages::identityCenter()
{
    return new IdentityCenterScreen();
}

QWidget *AppRoutePages::identityApplication(std::optional<QString> initialRoleName)
{
    return new IdentityApplicationScreen(initialRoleName);
}

QWidget *AppRoutePages::identityDetail(const IdentityApplication &application)
{
    return new IdentityDetailScreen(application);
}

QWidget *AppRoutePages::settings()
{
    return new SettingsScreen();
}

QWidget *AppRoutePages::deployments()
{
    return new DeploymentsScreen();
}

QWidget *AppRoutePages::blockedUsers()
{
    return new BlockedUsersScreen();
}

QWidget *AppRoutePages::privacyPolicy()
{
    return new PrivacyPolicyScreen();
}

QWidget *AppRoutePages::termsOfService()
{
    return new TermsOfServiceScreen();
}

QWidget *AppRoutePages::openSource()
{
    return new OpenSourceScreen();
}

QWidget *AppRoutePages::comicTimeline()
{
    return new ComicTimelinePage();
}

// The event id may be absent here, while comicDetail() requires one.
QWidget *AppRoutePages::comicUpload(std::optional<qint64> eventId)
{
    return new ComicUploadPage(eventId);
}

QWidget *AppRoutePages::comicMyEvents()
{
    return new ComicMyEventsPage();
}

QWidget *AppRoutePages::comicDetail(qint64 eventId)
{
    return new ComicDetailPage(eventId);
}

QWidget *AppRoutePages::communityList()
{
    return new CommunityListScreen();
}

QWidget *AppRoutePages::communityCreate()
{
    return new CommunityCreateScreen();
}

// Only the id is passed, as for the chat and manage pages, so the caller needs no loaded community
// to open them.
QWidget *AppRoutePages::communityDetail(qint64 communityId)
{
    return new CommunityDetailScreen(communityId);
}

QWidget *AppRoutePages::communityChat(qint64 communityId)
{
    return new CommunityChatScreen(communityId);
}

QWidget *AppRoutePages::communityManage(qint64 communityId)
{
    return new CommunityManageScreen(communityId);
}

// Takes the whole user, unlike postDetail(), which takes an id: the caller must already have the
// object at hand.
QWidget *AppRoutePages::userProfile(const User &user)
{
    return new UserProfileScreen(user);
}

QWidget *AppRoutePages::postDetail(qint64 postId)
{
    return new PostDetailScreen(postId);
}

QWidget *AppRoutePages::topicSearchResults(const QString &topicName)
{
    return new TopicSearchResultsScreen(topicName);
}

// Needs a complete conversation, not just its id.
QWidget *AppRoutePages::chatRoom(const Conversation &conversation)
{
    return new ChatRoomScreen(conversation);
}
