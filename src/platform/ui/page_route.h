#pragma once

#include "platform/navigation/route.h"
#include "platform/ui/page_transition.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// A route whose content is one page widget, built when the route is pushed.
class PageRoute : public Route {
public:
    using PageBuilder = std::function<QWidget *()>;

    PageRoute(RouteSettings settings, PageBuilder builder);
    ~PageRoute() override;

    // Builds the page on first use; the navigator takes ownership through its layout.
    QWidget *page();

    void setTransition(PageTransition transition) { _transition = std::move(transition); }
    const PageTransition &transition() const { return _transition; }

private:
    PageBuilder _builder;
    QPointer<QWidget> _page;
    PageTransition _transition;
};

// Resolves a route name (and its arguments) to a route; the application's
// route table. Answers null for a name it cannot serve.
using RouteFactory = std::function<std::unique_ptr<PageRoute>(const RouteSettings &)>;
