/*
 * Keeps the routes in a vector and their arrived pages in a stacked layout, and brings the two in
 * line on each change of the stack. A change first ends the running transition, then alters the
 * routes, then lets arrive() or showTop() deal with the pages, and tells the observers last, so
 * they meet the new stack. One transition runs at a time: its closing work waits in
 * _transitionDone until the animation finishes or the next change cuts it short.
 */
#include "platform/ui/navigation/navigator.h"

#include "platform/log/log.h"
#include "platform/navigation/navigator_key.h"
#include "platform/ui/motion/fade_in.h"
#include "platform/ui/overlays/snack_bar_host.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QStackedLayout>
#include <QVariantAnimation>

namespace {

// Answers a push that has no route, such as an unknown name, so that the awaiting caller gets an
// invalid QVariant.
QCoro::Task<QVariant> noResult()
{
    co_return QVariant();
}

// The offset is required, since animate() calls it unchecked on every step; a transition with
// opacity alone counts as none. A default PageTransition has no offset and zero durations, so its
// page changes at once.
bool isAnimated(const PageTransition &transition, bool opening)
{
    const auto length = opening ? transition.duration : transition.reverseDuration;
    return transition.offset && length.count() > 0;
}

constexpr char initialFocusProperty[] = "initialFocus";

QWidget *focusInside(const QWidget *page)
{
    QWidget *focus = QApplication::focusWidget();
    return page && focus && page->isAncestorOf(focus) ? focus : nullptr;
}

// The first match in findChildren() order wins. Visibility is asked relative to the page, so a
// field counts while the page itself is still hidden, but not when it sits in a hidden part of it.
QWidget *initialFocusIn(const QWidget *page)
{
    for (QWidget *field : page->findChildren<QWidget *>())
        if (field->property(initialFocusProperty).toBool() && field->isVisibleTo(page) && field->isEnabled())
            return field;
    return nullptr;
}

} // namespace

Navigator::Navigator(RouteFactory factory, QWidget *parent)
    : QWidget(parent), _factory(std::move(factory)), _layout(new QStackedLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    if (_key)
        _key->detach(this);
    // Observers belong to the application and may already be gone.
    _observers.clear();
    while (!_routes.empty())
        _routes.pop_back();
}

void Navigator::attachKey(NavigatorKey &key)
{
    if (_key)
        _key->detach(this);
    _key = &key;
    key.attach(this);
}

void Navigator::addObserver(NavigatorObserver *observer)
{
    if (observer && !_observers.contains(observer))
        _observers.append(observer);
}

void Navigator::removeObserver(NavigatorObserver *observer)
{
    _observers.removeAll(observer);
}

QCoro::Task<QVariant> Navigator::push(std::unique_ptr<PageRoute> route)
{
    if (!route)
        return noResult();
    finishTransition();
    const Route *previous = topRoute();
    // Moving the unique_ptr leaves the route where it is on the heap, so this reference stays good
    // after the vector takes it, even if the vector grows.
    PageRoute &pushed = *route;
    _routes.push_back(std::move(route));
    arrive(pushed, previous != nullptr, {});
    for (NavigatorObserver *observer : std::as_const(_observers))
        observer->didPush(pushed, previous);
    return pushed.result();
}

QCoro::Task<QVariant> Navigator::pushReplacement(std::unique_ptr<PageRoute> route, const QVariant &result)
{
    if (!route)
        return noResult();
    if (_routes.empty())
        return push(std::move(route));
    finishTransition();
    // Shared, because the settle step inside arrive() holds it as well: the old page stays beneath
    // a moving one, and didReplace() still needs the route when the new page settles at once.
    std::shared_ptr<PageRoute> old = std::move(_routes.back());
    _routes.pop_back();
    old->complete(result);
    PageRoute &pushed = *route;
    _routes.push_back(std::move(route));
    arrive(pushed, true, {old});
    for (NavigatorObserver *observer : std::as_const(_observers))
        observer->didReplace(pushed, *old);
    return pushed.result();
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(std::unique_ptr<PageRoute> route, const RoutePredicate &keep)
{
    if (!route)
        return noResult();
    finishTransition();
    const Route *previous = topRoute();
    Leaving removed;
    // Removes from the top down until `keep` accepts a route; without a predicate the whole stack
    // goes. With A, B, C and a `keep` that accepts A, C and then B move to `removed`, and the new
    // route lands directly on A.
    while (!_routes.empty() && !(keep && keep(*_routes.back()))) {
        removed.push_back(std::move(_routes.back()));
        _routes.pop_back();
    }
    PageRoute &pushed = *route;
    _routes.push_back(std::move(route));
    // Passes a copy: `previous` may point into `removed`, and the didRemove() calls below still
    // need these routes if arrive() settles at once.
    arrive(pushed, previous != nullptr, removed);
    for (NavigatorObserver *observer : std::as_const(_observers))
        observer->didPush(pushed, previous);
    for (const auto &gone : removed)
        for (NavigatorObserver *observer : std::as_const(_observers))
            observer->didRemove(*gone, topRoute());
    return pushed.result();
}

QCoro::Task<QVariant> Navigator::pushNamed(const QString &name, const QVariant &arguments)
{
    return push(resolve(name, arguments));
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(const QString &name, const QVariant &arguments,
                                                      const QVariant &result)
{
    return pushReplacement(resolve(name, arguments), result);
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep,
                                                         const QVariant &arguments)
{
    return pushAndRemoveUntil(resolve(name, arguments), keep);
}

bool Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return false;
    finishTransition();
    std::shared_ptr<PageRoute> popped = takeTop();
    popped->complete(result);
    // Uncovers the page beneath first; animate() then raises the popped page over it. Without an
    // animation the route dies when this method returns, and its destructor hides the page.
    showTop();
    if (QWidget *page = currentPage())
        focusArrived(page, nullptr);
    for (NavigatorObserver *observer : std::as_const(_observers))
        observer->didPop(*popped, topRoute());
    // The popped route (and its page) lives until its page has left.
    if (QWidget *page = popped->page(); page)
        if (const PageTransition transition = transitionOf(*popped); isAnimated(transition, false))
            animate(page, transition, false, [popped] {});
    return true;
}

void Navigator::popUntil(const RoutePredicate &keep)
{
    // Stops at the last route even if `keep` accepts none. Each pop() ends the transition of the
    // one before, so after several the last page popped is the one seen moving away.
    while (canPop() && !(keep && keep(*_routes.back())))
        pop();
}

bool Navigator::canPop() const
{
    return _routes.size() > 1;
}

std::optional<QString> Navigator::currentRouteName() const
{
    const Route *top = topRoute();
    return top ? top->name() : std::nullopt;
}

void Navigator::showSnackBar(const SnackBarRequest &request)
{
    SnackBarHost::of(this).show(request);
}

const Route *Navigator::topRoute() const
{
    return _routes.empty() ? nullptr : _routes.back().get();
}

QList<const Route *> Navigator::routes() const
{
    QList<const Route *> list;
    for (const auto &route : _routes)
        list.append(route.get());
    return list;
}

QWidget *Navigator::currentPage() const
{
    // Asks the route, since the layout learns of an arriving page only when it has settled.
    return _routes.empty() ? nullptr : _routes.back()->page();
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    return nullptr;
}

std::unique_ptr<PageRoute> Navigator::resolve(const QString &name, const QVariant &arguments) const
{
    std::unique_ptr<PageRoute> route = _factory ? _factory(RouteSettings{name, arguments}) : nullptr;
    if (!route)
        logLine(QStringLiteral("Navigator"), QStringLiteral("no route for ") + name);
    return route;
}

PageTransition Navigator::transitionOf(const PageRoute &route) const
{
    // The route's own builder decides even when it answers no transition, so a route can opt out
    // of the navigator's default.
    if (const PageTransitionsBuilder &own = route.transitionsBuilder())
        return own(route, this);
    return _transitionsBuilder ? _transitionsBuilder(route, this) : PageTransition{};
}

// The arriving page joins the layout once it is in place; until then it moves
// over the current page, and the pages of the leaving routes stay beneath it.
void Navigator::arrive(PageRoute &route, bool overPage, Leaving leaving)
{
    QWidget *page = route.page();
    auto settle = [this, page = QPointer<QWidget>(page), leaving = std::move(leaving)] {
        // Joining the layout hides the page for a moment, which moves the focus it took out of it.
        const QPointer<QWidget> taken = focusInside(page);
        if (page)
            _layout->addWidget(page);
        for (const auto &gone : leaving)
            if (QWidget *left = gone->page())
                _layout->removeWidget(left);
        showTop();
        if (page)
            focusArrived(page, taken);
    };
    const PageTransition transition = transitionOf(route);
    if (page && overPage && isAnimated(transition, true))
        animate(page, transition, true, std::move(settle));
    else
        settle();
}

std::unique_ptr<PageRoute> Navigator::takeTop()
{
    std::unique_ptr<PageRoute> route = std::move(_routes.back());
    _routes.pop_back();
    if (QWidget *page = route->page())
        _layout->removeWidget(page);
    return route;
}

void Navigator::animate(QWidget *page, const PageTransition &transition, bool opening, std::function<void()> done)
{
    const double from = opening ? 0.0 : 1.0;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(1.0 - from);
    animation->setDuration(int((opening ? transition.duration : transition.reverseDuration).count()));
    const auto offset = transition.offset;
    QPointer<QGraphicsOpacityEffect> fading;
    if (transition.opacity) {
        endFadesWithin(page);
        fading = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(fading);
    }
    const auto opacity = transition.opacity;
    // Uses the navigator's size at each step, so the page follows a resize while it moves outside
    // the layout. With slideFromRight() and a width of 400, value 0 puts it at x = 400, just out
    // of view.
    const auto place = [this, page = QPointer<QWidget>(page), offset, opacity, fading, opening](double value) {
        if (page)
            page->setGeometry(QRect(offset(value, opening, size()), size()));
        if (fading)
            fading->setOpacity(opacity(value, opening));
    };
    if (page->parentWidget() != this)
        page->setParent(this);
    // Placed before it is shown, so that it first appears at its starting point; setParent() above
    // has hidden it if it came from elsewhere.
    place(from);
    page->raise();
    page->show();
    connect(animation, &QVariantAnimation::valueChanged, this,
            [place](const QVariant &value) { place(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, &Navigator::finishTransition);
    _transition = animation;
    // The effect is dropped once the page stands: drawing through it costs every frame.
    _transitionDone = [page = QPointer<QWidget>(page), fading, done = std::move(done)] {
        if (page && fading && page->graphicsEffect() == fading)
            page->setGraphicsEffect(nullptr);
        done();
    };
    animation->start();
}

void Navigator::finishTransition()
{
    if (!_transition)
        return;
    // Both fields are cleared before done() runs, so a nested call finds no transition to end.
    // This may run inside the animation's own finished signal, which is why the animation is
    // deleted later rather than at once.
    QVariantAnimation *animation = std::exchange(_transition, nullptr);
    const std::function<void()> done = std::exchange(_transitionDone, {});
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
    done();
}

void Navigator::setInitialFocus(QWidget *field)
{
    field->setProperty(initialFocusProperty, true);
}

void Navigator::focusInitialField(QWidget *area)
{
    focusArrived(area, nullptr);
}

void Navigator::focusArrived(QWidget *page, QWidget *taken)
{
    // Hiding the page below hands its focus on along the window's chain, often to
    // this page's first button: the field the page took or marked is still meant.
    // A window not shown yet gives the focus to the field once it shows.
    if (QWidget *field = taken ? taken : initialFocusIn(page); field && field->isVisibleTo(page) && !field->hasFocus())
        field->setFocus(Qt::OtherFocusReason);
}

// The page must already be in the layout, so arrive() adds it first. For an animated push this
// runs once the page has settled, so stackChanged comes about 300 ms after the push with the usual
// duration, or sooner if another change ends it; a pop signals at once.
void Navigator::showTop()
{
    if (!_routes.empty())
        if (QWidget *page = _routes.back()->page())
            _layout->setCurrentWidget(page);
    Q_EMIT stackChanged();
}
