#pragma once

#include "platform/navigation/route.h"
#include "platform/ui/navigation/page_transition.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// A route whose content is one page widget, built when the route is pushed.
// Its transition is its own when set, otherwise the navigator's builder picks one.
class PageRoute : public Route {
public:
    using PageBuilder = std::function<QWidget *()>;

    PageRoute(RouteSettings settings, PageBuilder builder);
    ~PageRoute() override;

    // Builds the page on first use; the navigator takes ownership through its layout.
    QWidget *page();

    // The same transition whatever the surroundings (zero durations: none at all).
    void setTransition(PageTransition transition);
    // A transition chosen anew each time the page enters or leaves.
    void setTransitionsBuilder(PageTransitionsBuilder builder) { _transitions = std::move(builder); }
    const PageTransitionsBuilder &transitionsBuilder() const { return _transitions; }

private:
    PageBuilder _builder;
    QPointer<QWidget> _page;
    PageTransitionsBuilder _transitions;
};

// Resolves a route name (and its arguments) to a route; the application's
// route table. Answers null for a name it cannot serve.
using RouteFactory = std::function<std::unique_ptr<PageRoute>(const RouteSettings &)>;
