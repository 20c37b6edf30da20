/*
 * Picks a transition from the route's name first and from the layout second: build asks
 * alwaysSlides before it looks at the context widget's surroundings.
 */
#include "routes/karvo_page_transitions_builder.h"

#include "platform/ui/navigation/page_route.h"
#include "routes/app_routes.h"
#include "screens/home/shell_route_observer.h"
#include "screens/home/wide_shell_scope.h"

#include <QStringList>

PageTransition KarvoPageTransitionsBuilder::build(const PageRoute &route, const QWidget *context)
{
    if (alwaysSlides(route.name()))
        return PageTransition::slideFromRight();
    if (WideShellScope::isWideOf(context))
        return PageTransition{};
    return PageTransition::slideFromRight();
}

bool KarvoPageTransitionsBuilder::alwaysSlides(const std::optional<QString> &routeName)
{
    static const QStringList entryPages{AppRoutes::splash, AppRoutes::login, AppRoutes::registration,
                                        AppRoutes::forgotPassword};
    // A route without a name cannot be an entry page, but is still put to the home check.
    return (routeName && entryPages.contains(*routeName)) || ShellRouteObserver::isHomeRouteName(routeName);
}
