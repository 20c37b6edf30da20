#include "app/app_route_pages.h"

#include "screens/placeholders/unbuilt_route_page.h"
#include "screens/splash/splash_screen.h"

AppRoutePages::AppRoutePages(SplashDependencies splash) : _splash(std::move(splash))
{
    _splash.pages = this;
}

QWidget *AppRoutePages::splash()
{
    return new SplashScreen(_splash);
}

QWidget *AppRoutePages::login()
{
    return new UnbuiltRoutePage(QStringLiteral("LoginScreen"));
}

QWidget *AppRoutePages::registration()
{
    return new UnbuiltRoutePage(QStringLiteral("RegisterScreen"));
}

QWidget *AppRoutePages::forgotPassword()
{
    return new UnbuiltRoutePage(QStringLiteral("ForgotPasswordScreen"));
}

QWidget *AppRoutePages::home(std::optional<int>)
{
    return new UnbuiltRoutePage(QStringLiteral("HomeScreen"));
}

QWidget *AppRoutePages::notifications()
{
    return new UnbuiltRoutePage(QStringLiteral("NotificationsTab"));
}

QWidget *AppRoutePages::friends(const QString &)
{
    return new UnbuiltRoutePage(QStringLiteral("FriendsScreen"));
}

QWidget *AppRoutePages::createPost(std::optional<qint64>, std::optional<QString>, std::optional<Post>)
{
    return new UnbuiltRoutePage(QStringLiteral("CreatePostScreen"));
}

QWidget *AppRoutePages::editProfile()
{
    return new UnbuiltRoutePage(QStringLiteral("EditProfileScreen"));
}

QWidget *AppRoutePages::identityCenter()
{
    return new UnbuiltRoutePage(QStringLiteral("IdentityCenterScreen"));
}

QWidget *AppRoutePages::identityApplication(std::optional<QString>)
{
    return new UnbuiltRoutePage(QStringLiteral("IdentityApplicationScreen"));
}

QWidget *AppRoutePages::identityDetail(const IdentityApplication &)
{
    return new UnbuiltRoutePage(QStringLiteral("IdentityDetailScreen"));
}

QWidget *AppRoutePages::settings()
{
    return new UnbuiltRoutePage(QStringLiteral("SettingsScreen"));
}

QWidget *AppRoutePages::deployments()
{
    return new UnbuiltRoutePage(QStringLiteral("DeploymentsScreen"));
}

QWidget *AppRoutePages::blockedUsers()
{
    return new UnbuiltRoutePage(QStringLiteral("BlockedUsersScreen"));
}

QWidget *AppRoutePages::privacyPolicy()
{
    return new UnbuiltRoutePage(QStringLiteral("PrivacyPolicyScreen"));
}

QWidget *AppRoutePages::termsOfService()
{
    return new UnbuiltRoutePage(QStringLiteral("TermsOfServiceScreen"));
}

QWidget *AppRoutePages::openSource()
{
    return new UnbuiltRoutePage(QStringLiteral("OpenSourceScreen"));
}

QWidget *AppRoutePages::comicTimeline()
{
    return new UnbuiltRoutePage(QStringLiteral("ComicTimelinePage"));
}

QWidget *AppRoutePages::comicUpload(std::optional<qint64>)
{
    return new UnbuiltRoutePage(QStringLiteral("ComicUploadPage"));
}

QWidget *AppRoutePages::comicMyEvents()
{
    return new UnbuiltRoutePage(QStringLiteral("ComicMyEventsPage"));
}

QWidget *AppRoutePages::comicDetail(qint64)
{
    return new UnbuiltRoutePage(QStringLiteral("ComicDetailPage"));
}

QWidget *AppRoutePages::communityList()
{
    return new UnbuiltRoutePage(QStringLiteral("CommunityListScreen"));
}

QWidget *AppRoutePages::communityCreate()
{
    return new UnbuiltRoutePage(QStringLiteral("CommunityCreateScreen"));
}

QWidget *AppRoutePages::communityDetail(qint64)
{
    return new UnbuiltRoutePage(QStringLiteral("CommunityDetailScreen"));
}

QWidget *AppRoutePages::communityChat(qint64)
{
    return new UnbuiltRoutePage(QStringLiteral("CommunityChatScreen"));
}

QWidget *AppRoutePages::communityManage(qint64)
{
    return new UnbuiltRoutePage(QStringLiteral("CommunityManageScreen"));
}

QWidget *AppRoutePages::userProfile(const User &)
{
    return new UnbuiltRoutePage(QStringLiteral("UserProfileScreen"));
}

QWidget *AppRoutePages::postDetail(qint64)
{
    return new UnbuiltRoutePage(QStringLiteral("PostDetailScreen"));
}

QWidget *AppRoutePages::topicSearchResults(const QString &)
{
    return new UnbuiltRoutePage(QStringLiteral("TopicSearchResultsScreen"));
}

QWidget *AppRoutePages::chatRoom(const Conversation &)
{
    return new UnbuiltRoutePage(QStringLiteral("ChatRoomScreen"));
}
