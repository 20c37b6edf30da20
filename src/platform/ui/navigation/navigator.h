#pragma once

#include "platform/navigation/navigator_observer.h"
#include "platform/navigation/route_navigator.h"
#include "platform/ui/navigation/page_route.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class NavigatorKey;
class QStackedLayout;
class QVariantAnimation;
class SnackBarHost;

// The application's stack of pages inside one window. The top page is shown,
// the pages beneath keep their state while covered. Pages are shown at once
// unless their route, or else the navigator's transitions builder, asks for a
// transition: then the arriving page (push, replacement) moves over the pages
// it covers, and a popped page moves away over the one beneath, while the
// animation runs. The first page of an empty stack always appears at once.
// Any change of the stack first ends a running transition.
class Navigator : public QWidget, public RouteNavigator {
    Q_OBJECT
public:
    explicit Navigator(RouteFactory factory, QWidget *parent = nullptr);
    ~Navigator() override;

    // Registers this navigator as the key's current state until it is destroyed.
    void attachKey(NavigatorKey &key);
    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);
    // Picks the transition of routes that bring none of their own.
    void setTransitionsBuilder(PageTransitionsBuilder builder) { _transitionsBuilder = std::move(builder); }

    QCoro::Task<QVariant> push(std::unique_ptr<PageRoute> route);
    QCoro::Task<QVariant> pushReplacement(std::unique_ptr<PageRoute> route, const QVariant &result = {});
    QCoro::Task<QVariant> pushAndRemoveUntil(std::unique_ptr<PageRoute> route, const RoutePredicate &keep);

    QCoro::Task<QVariant> pushNamed(const QString &name, const QVariant &arguments = {}) override;
    QCoro::Task<QVariant> pushReplacementNamed(const QString &name, const QVariant &arguments = {},
                                               const QVariant &result = {}) override;
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep,
                                                  const QVariant &arguments = {}) override;
    bool pop(const QVariant &result = {}) override;
    void popUntil(const RoutePredicate &keep) override;
    bool canPop() const override;
    std::optional<QString> currentRouteName() const override;
    void showSnackBar(const SnackBarRequest &request) override;

    int depth() const { return int(_routes.size()); }
    const Route *topRoute() const;
    QList<const Route *> routes() const;
    // The top route's page, also while it is still sliding into place.
    QWidget *currentPage() const;
    // The animation of the transition under way, or null; tests move its time.
    QVariantAnimation *runningTransition() const { return _transition; }

    // The navigator that holds this widget, or null.
    static Navigator *of(const QWidget *widget);
    // Marks the field that takes the focus when its page arrives, unless the
    // page has given the focus to one of its widgets by then, and again when
    // the page comes back to the top.
    static void setInitialFocus(QWidget *field);
    // Gives the focus to the field marked inside `area` when one shows there:
    // for a part of a page that comes into view on its own, such as a tab.
    static void focusInitialField(QWidget *area);

Q_SIGNALS:
    void stackChanged();

private:
    // Routes that have left the stack but whose pages stay on screen until
    // the page covering them is in place.
    using Leaving = std::vector<std::shared_ptr<PageRoute>>;

    std::unique_ptr<PageRoute> resolve(const QString &name, const QVariant &arguments) const;
    PageTransition transitionOf(const PageRoute &route) const;
    void arrive(PageRoute &route, bool overPage, Leaving leaving);
    std::unique_ptr<PageRoute> takeTop();
    void showTop();
    static void focusArrived(QWidget *page, QWidget *taken);
    void animate(QWidget *page, const PageTransition &transition, bool opening, std::function<void()> done);
    void finishTransition();

    RouteFactory _factory;
    QStackedLayout *_layout;
    std::vector<std::unique_ptr<PageRoute>> _routes;
    QList<NavigatorObserver *> _observers;
    PageTransitionsBuilder _transitionsBuilder;
    NavigatorKey *_key = nullptr;
    QVariantAnimation *_transition = nullptr;
    std::function<void()> _transitionDone;
};
