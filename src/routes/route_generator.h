#pragma once

#include "platform/ui/navigation/page_route.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class RoutePages;

// Turns every named navigation of the client into a page route: fixed names
// compared exactly, then path patterns with an identifier in them. Routes that
// need a session show the login screen in their page's place while there is
// none. It always answers a route: unknown names lead to an error page.
class RouteGenerator {
public:
    // Whether a signed-in user (token and user) is present right now.
    using SessionCheck = std::function<bool()>;

    static const QString loginNotice; // "请先登录"

    RouteGenerator(RoutePages &pages, SessionCheck hasSession);

    std::unique_ptr<PageRoute> generateRoute(const RouteSettings &settings) const;
    // For the navigator: a route factory bound to this generator.
    RouteFactory factory() const;

private:
    using Builder = PageRoute::PageBuilder;

    std::optional<std::unique_ptr<PageRoute>> fixedRoute(const QString &name, const RouteSettings &settings) const;
    std::optional<std::unique_ptr<PageRoute>> patternRoute(const QStringList &segments,
                                                           const RouteSettings &settings) const;
    std::unique_ptr<PageRoute> createPostRoute(const RouteSettings &settings) const;
    std::unique_ptr<PageRoute> identityCenterRoute(const RouteSettings &settings) const;
    std::unique_ptr<PageRoute> identityApplicationRoute(const RouteSettings &settings) const;
    std::unique_ptr<PageRoute> identityDetailRoute(const RouteSettings &settings) const;
    std::unique_ptr<PageRoute> userProfileRoute(const RouteSettings &settings) const;
    std::unique_ptr<PageRoute> chatDeepLinkRoute(const QString &segment, const RouteSettings &settings) const;

    // Takes the application navigator's usual transition.
    static std::unique_ptr<PageRoute> materialRoute(Builder builder, const RouteSettings &settings);
    // Slides in, except beside the wide navigation column unless `keepWideAnimation`.
    static std::unique_ptr<PageRoute> _pageRoute(Builder builder, const RouteSettings &settings,
                                                 bool keepWideAnimation = false);
    // `wideTransition`: the page appears and leaves without any animation.
    std::unique_ptr<PageRoute> _authGuard(Builder builder, const RouteSettings &settings,
                                          bool keepWideAnimation = false, bool wideTransition = false) const;
    static std::unique_ptr<PageRoute> _errorRoute(const QString &message);

    QWidget *guardedPage(const Builder &builder) const;

    RoutePages &_pages;
    SessionCheck _hasSession;
};
