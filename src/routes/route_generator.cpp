/*
 * Resolves a route name in two passes: the raw string is compared with the fixed names, then its
 * decoded path segments are matched against patterns. Each match yields a route holding a builder,
 * so the page itself is made later, by RoutePages. Guarded builders go through guardedPage, which
 * asks for the session at the moment the page is built. Routes and the factory keep plain pointers
 * to the generator or its pages, so both must outlive them.
 */
#include "routes/route_generator.h"

#include "platform/ui/navigation/navigator.h"
#include "routes/app_routes.h"
#include "routes/app_transitions.h"
#include "routes/chat_deep_link_screen.h"
#include "routes/error_route_page.h"
#include "routes/route_pages.h"
#include "screens/home/wide_shell_scope.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

const QString RouteGenerator::loginNotice = QStringLiteral("请先登录");

namespace {

const QString routeNotFound = QStringLiteral("Route not found");

// A decimal integer with an optional sign and nothing else around it.
std::optional<qint64> wholeNumber(const QString &segment)
{
    // The pattern is stricter than toLongLong, which skips surrounding spaces: "+7" gives 7, while
    // " 7" and "7a" give nothing.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(segment).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = segment.toLongLong(&ok, 10);
    // Digits alone do not make a valid id: 9223372036854775808 is one above the qint64 maximum, so
    // the conversion fails and the result is empty.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Path segments without empty ones; query and fragment are not part of them.
std::optional<QStringList> pathSegments(const QString &name)
{
    // Strict parsing rejects malformed names, such as one with the broken escape "%zz", instead of
    // repairing them.
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QStringList segments;
    // Split while still encoded and decode afterwards, so that an escaped slash stays inside its
    // segment: "/topics/a%2Fb" becomes "topics" and "a/b". Skipping empty parts makes "/post/7/"
    // equal to "/post/7".
    const QStringList encoded = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : encoded)
        segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
    return segments;
}

std::optional<QVariantMap> argumentMap(const RouteSettings &settings)
{
    // Routes may carry other argument types or none at all; those count as having no map, not as
    // an empty one.
    if (settings.arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return settings.arguments.toMap();
}

template<typename T>
std::optional<T> argumentAs(const QVariant &value)
{
    // The type must match exactly, because QVariant would otherwise convert, for example a number
    // into a string. A missing map key yields an invalid variant and so ends here too.
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

std::optional<qint64> integerEntry(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // Both signed widths are accepted, since a caller may store a plain int or a qint64. Text,
    // doubles and absent keys give nothing.
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    return std::nullopt;
}

void showLoginNoticeAfterFrame(QWidget *page)
{
    // Runs on a later turn of the event loop, because the page is still being built when this is
    // called and is not in a navigator yet. With the page as context object, the call is dropped
    // if the page is destroyed first.
    QTimer::singleShot(0, page, [page] {
        Navigator *navigator = Navigator::of(page);
        // The notice belongs to the login page, so it is skipped once another page is on top.
        if (!navigator || navigator->currentPage() != page)
            return;
        SnackBarRequest notice;
        notice.text = RouteGenerator::loginNotice;
        notice.duration = SnackBarRequest::quickDuration;
        navigator->showSnackBar(notice);
    });
}

} // namespace

RouteGenerator::RouteGenerator(RoutePages &pages, SessionCheck hasSession)
    : _pages(pages), _hasSession(std::move(hasSession))
{
}

RouteFactory RouteGenerator::factory() const
{
    // Captures this generator by pointer; it must stay alive and in place for as long as the
    // factory is used.
    return [this](const RouteSettings &settings) { return generateRoute(settings); };
}

std::unique_ptr<PageRoute> RouteGenerator::generateRoute(const RouteSettings &settings) const
{
    if (!settings.name)
        return _errorRoute(QStringLiteral("Route name is null"));
    // Fixed names go first and are compared unparsed. "/communities/create" has to be caught here,
    // since the pattern for two segments wants a number after "communities". A fixed name with a
    // query or a trailing slash, such as "/home/", does not match and ends as not found.
    if (auto route = fixedRoute(*settings.name, settings))
        return std::move(*route);
    const std::optional<QStringList> segments = pathSegments(*settings.name);
    if (!segments)
        return _errorRoute(routeNotFound);
    if (auto route = patternRoute(*segments, settings))
        return std::move(*route);
    return _errorRoute(routeNotFound);
}

// An empty optional means that the name is not handled here and the search goes on. An error route
// counts as an answer and ends it.
std::optional<std::unique_ptr<PageRoute>> RouteGenerator::fixedRoute(const QString &name,
                                                                     const RouteSettings &settings) const
{
    // A local pointer for the builders to copy: they can run after this function has returned, so
    // they must not refer to its locals. The helper lambdas below may capture by reference because
    // they are used only during this call.
    RoutePages *pages = &_pages;
    auto material = [&](Builder builder) { return materialRoute(std::move(builder), settings); };
    auto open = [&](Builder builder) { return _pageRoute(std::move(builder), settings); };
    auto guarded = [&](Builder builder) { return _authGuard(std::move(builder), settings); };
    auto home = [&](std::optional<int> tab) {
        // The last argument keeps the slide beside the wide navigation column, in line with home
        // routes elsewhere.
        return _authGuard([pages, tab] { return pages->home(tab); }, settings, true);
    };

    if (name == AppRoutes::splash)
        return material([pages] { return pages->splash(); });
    if (name == AppRoutes::login)
        return material([pages] { return pages->login(); });
    if (name == AppRoutes::registration)
        return material([pages] { return pages->registration(); });
    if (name == AppRoutes::forgotPassword)
        return material([pages] { return pages->forgotPassword(); });
    if (name == AppRoutes::home)
        return home(std::nullopt);
    // Profile, chat and search are tabs of the home screen, not pages of their own. The chat
    // index, 2, must agree with ChatDeepLinkScreen::messagesTab.
    if (name == AppRoutes::profile)
        return home(3);
    if (name == AppRoutes::chat)
        return home(2);
    if (name == AppRoutes::notifications)
        return guarded([pages] { return pages->notifications(); });
    if (name == AppRoutes::search)
        return home(1);
    if (name == AppRoutes::friends)
        return guarded([pages] { return pages->friends(QStringLiteral("好友")); });
    if (name == AppRoutes::createPost)
        return createPostRoute(settings);
    if (name == AppRoutes::editProfile)
        return guarded([pages] { return pages->editProfile(); });
    if (name == AppRoutes::identityCenter)
        return identityCenterRoute(settings);
    if (name == AppRoutes::identityApplication)
        return identityApplicationRoute(settings);
    if (name == AppRoutes::identityDetail)
        return identityDetailRoute(settings);
    if (name == AppRoutes::settings)
        return guarded([pages] { return pages->settings(); });
    // Opened without a session check, like the legal and licence pages below, so it can be reached
    // before signing in.
    if (name == AppRoutes::deployments)
        return open([pages] { return pages->deployments(); });
    if (name == AppRoutes::blockedUsers)
        return guarded([pages] { return pages->blockedUsers(); });
    if (name == AppRoutes::privacyPolicy)
        return open([pages] { return pages->privacyPolicy(); });
    if (name == AppRoutes::termsOfService)
        return open([pages] { return pages->termsOfService(); });
    if (name == AppRoutes::openSource)
        return open([pages] { return pages->openSource(); });
    if (name == AppRoutes::comicTimeline)
        return guarded([pages] { return pages->comicTimeline(); });
    if (name == AppRoutes::comicUpload)
        return guarded([pages] { return pages->comicUpload(std::nullopt); });
    if (name == AppRoutes::comicMyEvents)
        return guarded([pages] { return pages->comicMyEvents(); });
    if (name == AppRoutes::communities)
        return guarded([pages] { return pages->communityList(); });
    if (name == AppRoutes::communityCreate)
        return guarded([pages] { return pages->communityCreate(); });
    return std::nullopt;
}

// Each pattern checks the segment count before it reads an index. An id that is not a whole number
// matches nothing, so "/post/abc" ends on the not found page while "/post/42" opens post 42.
std::optional<std::unique_ptr<PageRoute>> RouteGenerator::patternRoute(const QStringList &segments,
                                                                       const RouteSettings &settings) const
{
    RoutePages *pages = &_pages;
    const qsizetype count = segments.size();
    const QString first = count > 0 ? segments[0] : QString();
    auto numberAt = [&](qsizetype index) { return wholeNumber(segments[index]); };

    // The second segment is not read; the user to show comes from the route's arguments.
    if (count == 2 && first == QLatin1String("profile"))
        return userProfileRoute(settings);
    if (count == 2 && first == QLatin1String("post")) {
        if (const auto postId = numberAt(1))
            return materialRoute([pages, id = *postId] { return pages->postDetail(id); }, settings);
    }
    // Matches whatever the second segment holds, because a chat link without a usable id still
    // opens the messages tab.
    if (count == 2 && first == QLatin1String("chat"))
        return chatDeepLinkRoute(segments[1], settings);
    // The segment is already decoded, which undoes the encoding done by AppRoutes::topicPosts.
    // Topics, posts and user profiles need no session.
    if (count == 2 && first == QLatin1String("topics"))
        return materialRoute([pages, topic = segments[1]] { return pages->topicSearchResults(topic); }, settings);
    if (count == 3 && first == QLatin1String("comic") && segments[1] == QLatin1String("detail")) {
        if (const auto eventId = numberAt(2))
            return _authGuard([pages, id = *eventId] { return pages->comicDetail(id); }, settings);
    }
    if (count == 3 && first == QLatin1String("comic") && segments[1] == QLatin1String("edit")) {
        if (const auto eventId = numberAt(2))
            return _authGuard([pages, id = *eventId] { return pages->comicUpload(id); }, settings);
    }
    if (count == 2 && first == QLatin1String("communities")) {
        if (const auto communityId = numberAt(1))
            return _authGuard([pages, id = *communityId] { return pages->communityDetail(id); }, settings);
    }
    // The id and the last word must both fit: "/communities/5/chat" opens the chat of community 5,
    // while "/communities/5/other" falls through.
    if (count == 3 && first == QLatin1String("communities")) {
        const auto communityId = numberAt(1);
        if (communityId && segments[2] == QLatin1String("chat"))
            return _authGuard([pages, id = *communityId] { return pages->communityChat(id); }, settings);
        if (communityId && segments[2] == QLatin1String("manage"))
            return _authGuard([pages, id = *communityId] { return pages->communityManage(id); }, settings);
    }
    return std::nullopt;
}

// Every argument is optional. Without a map, or with entries of the wrong type, the composer
// simply receives empty values.
std::unique_ptr<PageRoute> RouteGenerator::createPostRoute(const RouteSettings &settings) const
{
    std::optional<qint64> communityId;
    std::optional<QString> communityName;
    std::optional<Post> quotedPost;
    if (const auto map = argumentMap(settings)) {
        communityId = integerEntry(*map, QStringLiteral("community_id"));
        communityName = argumentAs<QString>(map->value(QStringLiteral("community_name")));
        quotedPost = argumentAs<Post>(map->value(QStringLiteral("quoted_post")));
        // The second spelling is tried only when the first holds no Post, so "quoted_post" wins if
        // both are present.
        if (!quotedPost)
            quotedPost = argumentAs<Post>(map->value(QStringLiteral("quotedPost")));
    }
    RoutePages *pages = &_pages;
    return _authGuard([pages, communityId, communityName,
                       quotedPost] { return pages->createPost(communityId, communityName, quotedPost); },
                      settings);
}

std::unique_ptr<PageRoute> RouteGenerator::identityCenterRoute(const RouteSettings &settings) const
{
    // The wide navigation column opens it without animation, like its other pages.
    const auto map = argumentMap(settings);
    // Comparing the optional with true treats an absent or non-boolean entry as false.
    const bool wideTransition = map && argumentAs<bool>(map->value(QStringLiteral("wideTransition"))) == true;
    RoutePages *pages = &_pages;
    return _authGuard([pages] { return pages->identityCenter(); }, settings, false, wideTransition);
}

std::unique_ptr<PageRoute> RouteGenerator::identityApplicationRoute(const RouteSettings &settings) const
{
    std::optional<QString> roleName;
    if (const auto map = argumentMap(settings))
        roleName = argumentAs<QString>(map->value(QStringLiteral("initialRoleName")));
    RoutePages *pages = &_pages;
    return _authGuard([pages, roleName] { return pages->identityApplication(roleName); }, settings);
}

std::unique_ptr<PageRoute> RouteGenerator::identityDetailRoute(const RouteSettings &settings) const
{
    // The argument is checked before the session: a wrong call is reported as such.
    const auto application = argumentAs<IdentityApplication>(settings.arguments);
    // Without the application there is nothing to build the page from, so the error page takes its
    // place even for a signed-out user.
    if (!application)
        return _errorRoute(QStringLiteral("IdentityApplication argument is required"));
    RoutePages *pages = &_pages;
    return _authGuard([pages, value = *application] { return pages->identityDetail(value); }, settings);
}

std::unique_ptr<PageRoute> RouteGenerator::userProfileRoute(const RouteSettings &settings) const
{
    const auto user = argumentAs<User>(settings.arguments);
    if (!user)
        return _errorRoute(QStringLiteral("User argument is required for profile view"));
    RoutePages *pages = &_pages;
    return materialRoute([pages, value = *user] { return pages->userProfile(value); }, settings);
}

std::unique_ptr<PageRoute> RouteGenerator::chatDeepLinkRoute(const QString &segment,
                                                             const RouteSettings &settings) const
{
    RoutePages *pages = &_pages;
    // A segment that is not a number becomes an empty id, and the screen then stays on the
    // messages tab without pushing a chat.
    return _authGuard([pages, id = wholeNumber(segment)] { return new ChatDeepLinkScreen(*pages, id); }, settings);
}

std::unique_ptr<PageRoute> RouteGenerator::materialRoute(Builder builder, const RouteSettings &settings)
{
    // No transition is set, which leaves the choice to the navigator.
    return std::make_unique<PageRoute>(settings, std::move(builder));
}

std::unique_ptr<PageRoute> RouteGenerator::_pageRoute(Builder builder, const RouteSettings &settings,
                                                      bool keepWideAnimation)
{
    auto route = std::make_unique<PageRoute>(settings, std::move(builder));
    // The layout is read when the transition is asked for, not when the route is made, so it
    // reflects the context widget at that time.
    route->setTransitionsBuilder([keepWideAnimation](const PageRoute &, const QWidget *context) {
        if (!keepWideAnimation && WideShellScope::isWideOf(context))
            return PageTransition{};
        return PageTransition::slideFromRight();
    });
    return route;
}

// Wraps the builder instead of checking the session here, so a route made before signing in still
// shows the real page if the session exists by the time it is built.
std::unique_ptr<PageRoute> RouteGenerator::_authGuard(Builder builder, const RouteSettings &settings,
                                                      bool keepWideAnimation, bool wideTransition) const
{
    const RouteGenerator *self = this;
    Builder guarded = [self, builder = std::move(builder)] { return self->guardedPage(builder); };
    // Takes precedence: keepWideAnimation has no effect on this path.
    if (wideTransition)
        return AppTransitions::landscapePage(std::move(guarded), settings);
    return _pageRoute(std::move(guarded), settings, keepWideAnimation);
}

// The login page is built under the requested route's own name and arguments; no separate login
// route is pushed. The decision is made once per build, so signing in later does not swap the page
// from here.
QWidget *RouteGenerator::guardedPage(const Builder &builder) const
{
    if (_hasSession())
        return builder();
    QWidget *login = _pages.login();
    showLoginNoticeAfterFrame(login);
    return login;
}

std::unique_ptr<PageRoute> RouteGenerator::_errorRoute(const QString &message)
{
    // The error page's route gets empty settings, so it carries neither the requested name nor its
    // arguments. The message is copied into the builder because the reference may be gone when the
    // page is made.
    return materialRoute([message] { return new ErrorRoutePage(message); }, RouteSettings{});
}
