/*
 * Checks how route names and arguments turn into pages, and what the sign-in guard does to them.
 * The first fixture asks the generator for a route and builds its page directly, with recording
 * pages that report a kind and a detail string in place of real screens. The second fixture puts
 * the same generator behind a navigator, since the login notice and the chat link act only once
 * events are processed. In both, the guard reads a flag of the fixture that a test sets before it
 * asks for a page.
 */
#include "routes/app_routes.h"
#include "routes/chat_deep_link_screen.h"
#include "routes/error_route_page.h"
#include "routes/route_generator.h"

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "support/recording_pages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

Post postWithId(qint64 id)
{
    Post post;
    post.id = id;
    return post;
}

// Builds route arguments in place; a key given twice keeps its last value, as QVariantMap::insert
// replaces.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

class RouteGeneratorTest : public ::testing::Test {
protected:
    RecordingPages pages;
    bool signedIn = true;
    // The guard captures the fixture, not the flag's value, so a test can change signedIn after
    // the generator exists and the next page follows it.
    RouteGenerator generator{pages, [this] { return signedIn; }};

    // The page a name leads to, built as the navigator would build it.
    QWidget *pageFor(const std::optional<QString> &name, const QVariant &arguments = {})
    {
        route = generator.generateRoute(RouteSettings{name, arguments});
        // This deletes the page of the previous call, so a returned pointer is good only until the
        // next pageFor. The route stays in its member for tests that read its name afterwards.
        page.reset(route->page());
        return page.get();
    }

    std::unique_ptr<PageRoute> route;
    std::unique_ptr<QWidget> page;
};

// One row of the table: the name asked for, the kind of page expected and the detail it records. A
// "-" in the detail stands for an argument that was not given, so "-/-/-" is a post form with none
// of its three.
struct RouteCase {
    QString name;
    QString kind;
    QString detail;
};

// Besides the plain names, the table fixes how loosely a path is read: "/post/+12", "post//12/"
// and "/post/12?ref=share#top" all lead to post 12. So a sign before the number, empty segments, a
// query and a fragment do not matter, and the percent-encoded topic arrives decoded.
TEST_F(RouteGeneratorTest, EveryFixedNameAndPatternBuildsItsPage)
{
    const std::vector<RouteCase> cases = {
        {"/", "splash", ""},
        {"/login", "login", ""},
        {"/register", "register", ""},
        {"/forgot_password", "forgot", ""},
        {"/home", "home", "-"},
        {"/profile", "home", "3"},
        {"/chat", "home", "2"},
        {"/search", "home", "1"},
        {"/notifications", "notifications", ""},
        {"/friends", "friends", "好友"},
        {"/create-post", "createPost", "-/-/-"},
        {"/edit-profile", "editProfile", ""},
        {"/identity-center", "identityCenter", ""},
        {"/identity-application", "identityApplication", "-"},
        {"/settings", "settings", ""},
        {"/settings/deployments", "deployments", ""},
        {"/blocked-users", "blockedUsers", ""},
        {"/privacy_policy", "privacy", ""},
        {"/terms_of_service", "terms", ""},
        {"/open_source", "openSource", ""},
        {"/comic/timeline", "comicTimeline", ""},
        {"/comic/upload", "comicUpload", "-"},
        {"/comic/my-events", "comicMyEvents", ""},
        {"/communities", "communityList", ""},
        {"/communities/create", "communityCreate", ""},
        {"/post/12", "postDetail", "12"},
        {"/post/+12", "postDetail", "12"},
        {"post//12/", "postDetail", "12"},
        {"/post/12?ref=share#top", "postDetail", "12"},
        {"/topics/%E5%8A%A8%E6%BC%AB", "topic", "动漫"},
        {"/comic/detail/5", "comicDetail", "5"},
        {"/comic/edit/6", "comicUpload", "6"},
        {"/communities/8", "communityDetail", "8"},
        {"/communities/8/chat", "communityChat", "8"},
        {"/communities/8/manage", "communityManage", "8"},
    };
    for (const RouteCase &c : cases) {
        QWidget *built = pageFor(c.name);
        EXPECT_EQ(RecordingPages::kindOf(built), c.kind) << c.name.toStdString();
        EXPECT_EQ(RecordingPages::detailOf(built), c.detail) << c.name.toStdString();
        // The route keeps the name exactly as requested, not a tidied form: "post//12/" stays
        // "post//12/".
        EXPECT_EQ(route->name(), std::optional<QString>(c.name)) << c.name.toStdString();
    }
}

// Numbers must fill their whole segment and be integers, so "abc" and "1.5" fail, and a surplus or
// missing segment fails too. "/profile/7" matches a pattern but has its own message, since the
// user must come as an argument.
TEST_F(RouteGeneratorTest, UnknownOrMalformedNamesShowTheErrorPage)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, "Route name is null"},       {"/post/abc", "Route not found"},
        {"/post/1.5", "Route not found"},           {"/post/12/extra", "Route not found"},
        {"/communities/x/chat", "Route not found"}, {"/communities/8/other", "Route not found"},
        {"/comic/detail/", "Route not found"},      {"/nowhere", "Route not found"},
        {"http://[broken", "Route not found"},      {"/profile/7", "User argument is required for profile view"},
    };
    for (const auto &[name, message] : cases) {
        auto *error = qobject_cast<ErrorRoutePage *>(pageFor(name));
        ASSERT_NE(error, nullptr) << name.value_or("<null>").toStdString();
        EXPECT_EQ(error->message(), message) << name.value_or("<null>").toStdString();
        // An error route is unnamed, whatever name was asked for.
        EXPECT_EQ(route->name(), std::nullopt);
    }
}

// A topic's name reaches its page exactly as it was given to the route's
// builder, whatever characters it holds: it is decoded once, never twice.
TEST_F(RouteGeneratorTest, TopicNamesRoundTripThroughTheRouteName)
{
    // Each name would break under a careless encoding: "a/b" would split into two segments, "?"
    // and "C#" would be cut off, and "%20" would turn into a space if decoded twice. The last one
    // shows that outer spaces are not trimmed.
    const QStringList names = {"my topic", "100%", "%20", "C#", "动漫 展", "a/b", "a+b&c=d", "?", " 两边 "};
    for (const QString &name : names) {
        const QString routeName = AppRoutes::topicPosts(name);
        QWidget *built = pageFor(routeName);
        EXPECT_EQ(RecordingPages::kindOf(built), "topic") << routeName.toStdString();
        EXPECT_EQ(RecordingPages::detailOf(built), name) << routeName.toStdString();
    }
}

TEST_F(RouteGeneratorTest, ArgumentsReachThePages)
{
    User user;
    user.id = 42;
    // The id comes from the User argument; the text in the path plays no part.
    EXPECT_EQ(RecordingPages::detailOf(pageFor("/profile/ignored", QVariant::fromValue(user))), "42");

    IdentityApplication application;
    application.id = 9;
    EXPECT_EQ(RecordingPages::detailOf(pageFor("/identity-detail", QVariant::fromValue(application))), "9");

    EXPECT_EQ(RecordingPages::detailOf(pageFor("/identity-application", map({{"initialRoleName", "coser"}}))), "coser");

    const QVariant quoted = QVariant::fromValue(postWithId(5));
    const QVariant other = QVariant::fromValue(postWithId(6));
    EXPECT_EQ(RecordingPages::detailOf(pageFor("/create-post", map({{"quotedPost", quoted}}))), "-/-/5");
    // Both spellings of the key are accepted, and when both are present "quoted_post" wins: post 5
    // is shown, not post 6.
    EXPECT_EQ(RecordingPages::detailOf(pageFor("/create-post", map({{"quoted_post", quoted}, {"quotedPost", other}}))),
              "-/-/5");
    EXPECT_EQ(RecordingPages::detailOf(
                  pageFor("/create-post", map({{"community_id", 3}, {"community_name", QStringLiteral("漫展")}}))),
              "3/漫展/-");
    // Values of another type are not converted.
    EXPECT_EQ(RecordingPages::detailOf(pageFor("/create-post", map({{"community_id", QStringLiteral("3")}}))), "-/-/-");
    // A bare post is not taken as the quoted one; the arguments have to be a map.
    EXPECT_EQ(RecordingPages::detailOf(pageFor("/create-post", QVariant::fromValue(postWithId(5)))), "-/-/-");
}

// Signed out and with a map where an application is expected, the page shown is the error and not
// login, which proves which check comes first.
TEST_F(RouteGeneratorTest, IdentityDetailChecksItsArgumentBeforeTheSession)
{
    signedIn = false;
    auto *error = qobject_cast<ErrorRoutePage *>(pageFor("/identity-detail", map({{"id", 1}})));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "IdentityApplication argument is required");
}

// The guard goes by the whole name, not by a prefix: "/settings" is guarded while
// "/settings/deployments" is open. "/login" is in neither list because it shows the login page in
// any case.
TEST_F(RouteGeneratorTest, GuardOnlyShowsLoginForGuardedNamesWithoutSession)
{
    signedIn = false;
    const QStringList guarded = {"/home",
                                 "/profile",
                                 "/chat",
                                 "/search",
                                 "/notifications",
                                 "/friends",
                                 "/create-post",
                                 "/edit-profile",
                                 "/identity-center",
                                 "/identity-application",
                                 "/settings",
                                 "/blocked-users",
                                 "/comic/timeline",
                                 "/comic/upload",
                                 "/comic/my-events",
                                 "/communities",
                                 "/communities/create",
                                 "/chat/7",
                                 "/comic/detail/1",
                                 "/comic/edit/1",
                                 "/communities/1",
                                 "/communities/1/chat",
                                 "/communities/1/manage"};
    for (const QString &name : guarded)
        EXPECT_EQ(RecordingPages::kindOf(pageFor(name)), "login") << name.toStdString();

    const QStringList open = {"/",
                              "/register",
                              "/forgot_password",
                              "/settings/deployments",
                              "/privacy_policy",
                              "/terms_of_service",
                              "/open_source",
                              "/post/1",
                              "/topics/x"};
    for (const QString &name : open)
        EXPECT_NE(RecordingPages::kindOf(pageFor(name)), "login") << name.toStdString();
}

class GuardedNavigationTest : public ::testing::Test {
protected:
    RecordingPages pages;
    bool signedIn = false;
    RouteGenerator generator{pages, [this] { return signedIn; }};
    // Declared last so that it is destroyed first, while the generator and the pages that its
    // factory uses still exist.
    Navigator navigator{generator.factory()};

    // Returns an empty string when no notice is showing. The cast is there because the host lookup
    // is given a non-const navigator, while this helper only reads from it.
    QString shownNotice() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<Navigator *>(&navigator)).current();
        return bar ? bar->text() : QString();
    }
};

// The login page takes the place of the settings page under the settings name. The notice is empty
// right after the push and appears only once events have been processed.
TEST_F(GuardedNavigationTest, GuardedRouteKeepsItsNameAndNoticesAfterTheFrame)
{
    navigator.resize(400, 600);
    navigator.show();
    navigator.pushNamed("/settings");

    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), "login");
    EXPECT_EQ(navigator.currentRouteName(), std::optional<QString>("/settings"));
    EXPECT_EQ(shownNotice(), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNotice(), "请先登录");
}

TEST_F(GuardedNavigationTest, NoNoticeWhenTheLoginPageIsCoveredBeforeTheFrame)
{
    navigator.resize(400, 600);
    navigator.show();
    navigator.pushNamed("/settings");
    // The second push comes before any event is processed, so the login page is already covered
    // when the notice would be due.
    navigator.pushNamed("/privacy_policy");
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNotice(), QString());
}

// The link page stays at the bottom of the stack as the messages tab and opens the chat above it
// as an unnamed route, giving a depth of 2.
TEST_F(GuardedNavigationTest, ChatLinkOpensTheMessagesTabAndItsChatOnce)
{
    signedIn = true;
    navigator.pushNamed("/chat/7");
    auto *link = qobject_cast<ChatDeepLinkScreen *>(navigator.currentPage());
    ASSERT_NE(link, nullptr);
    QCoreApplication::processEvents();

    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.currentRouteName(), std::nullopt);
    EXPECT_EQ(RecordingPages::detailOf(navigator.currentPage()), "7/single/0/0/0");
    navigator.pop();
    // Events are processed again after the pop to give the link page the chance to open its chat a
    // second time. The depth of 1 and the two entries in the build list show that it does not.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(pages.built, QStringList({"home 2", "chatRoom 7/single/0/0/0"}));
}

TEST_F(GuardedNavigationTest, ChatLinkWithoutNumberOpensNoChat)
{
    signedIn = true;
    navigator.pushNamed("/chat/abc");
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.depth(), 1);
    // The link still shows the messages tab, but "abc" gives no chat number, so nothing is pushed
    // on top.
    EXPECT_EQ(pages.built, QStringList({"home 2"}));
}

// The name made by AppRoutes must be one that the generator can read back. Being signed out also
// shows that a post needs no session.
TEST_F(RouteGeneratorTest, PostDetailNameLeadsBackToThePost)
{
    signedIn = false;
    QWidget *built = pageFor(AppRoutes::postDetailId(12));
    EXPECT_EQ(RecordingPages::kindOf(built), "postDetail");
    EXPECT_EQ(RecordingPages::detailOf(built), "12");
}

} // namespace
