/*
 * Shows a stack of routes through a stacked layout, where a push or a pop may be animated while a
 * replacement changes pages at once. Each change ends the running transition before it takes
 * routes off, since an animated arrival joins the layout in that transition's closing step, kept
 * in _transitionDone. A route taken off the stack is held until the observers have heard of it.
 * Listeners to stackChanged are told by showTop(), and once more after routes beneath a new one
 * are removed.
 */
#include "platform/ui/navigator.h"

#include "platform/log/log.h"
#include "platform/navigation/navigator_key.h"
#include "platform/ui/snack_bar_host.h"

#include <QStackedLayout>
#include <QVariantAnimation>

namespace {

QCoro::Task<QVariant> noResult()
{
    co_return QVariant();
}

// The offset must be set as well as the length, since animate() calls it unchecked on every step.
bool isAnimated(const PageTransition &transition, bool opening)
{
    const auto length = opening ? transition.duration : transition.reverseDuration;
    return transition.offset && length.count() > 0;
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
    // Popped from the back so that the routes are destroyed from the top down, while the navigator
    // is still whole.
    while (!_routes.empty())
        _routes.pop_back();
}

void Navigator::attachKey(NavigatorKey &key)
{
    // The destructor detaches just the key held last, so an earlier one has to be let go here.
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
    PageRoute &pushed = *route;
    _routes.push_back(std::move(route));
    // A route without a page still joins the stack; it takes the other branch, where install()
    // adds nothing.
    if (QWidget *page = pushed.page(); page && isAnimated(pushed.transition(), true)) {
        // The page joins the stack once it has arrived; until then it moves over the current one.
        animate(page, pushed.transition(), true, [this, page = QPointer<QWidget>(page)] {
            if (page) {
                _layout->addWidget(page);
                showTop();
            }
        });
    } else {
        install(pushed);
        showTop();
    }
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
    // `old` keeps the former route alive until didReplace() has been told; its page is out of the
    // layout before the new one joins.
    std::unique_ptr<PageRoute> old = takeTop();
    old->complete(result);
    install(*route);
    _routes.push_back(std::move(route));
    const Route &pushed = *_routes.back();
    showTop();
    for (NavigatorObserver *observer : std::as_const(_observers))
        observer->didReplace(pushed, *old);
    return pushed.result();
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(std::unique_ptr<PageRoute> route, const RoutePredicate &keep)
{
    if (!route)
        return noResult();
    QCoro::Task<QVariant> result = push(std::move(route));
    // Settles the new page at once, so the routes beneath can go without a page still in motion.
    // The loop looks at the second from the top: with A, B, C and new D, and a `keep` that accepts
    // A, it takes C, then B, leaving A and D.
    finishTransition();
    std::vector<std::unique_ptr<PageRoute>> removed;
    while (_routes.size() > 1 && !(keep && keep(*_routes[_routes.size() - 2])))
        removed.push_back(take(_routes.size() - 2));
    for (const auto &gone : removed)
        for (NavigatorObserver *observer : std::as_const(_observers))
            observer->didRemove(*gone, topRoute());
    // take() emits nothing, and the signal from the push came while these routes were still on the
    // stack.
    if (!removed.empty())
        Q_EMIT stackChanged();
    return result;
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
    showTop();
    for (NavigatorObserver *observer : std::as_const(_observers))
        observer->didPop(*popped, topRoute());
    // The popped route (and its page) lives until its page has left.
    if (QWidget *page = popped->page(); page && isAnimated(popped->transition(), false))
        animate(page, popped->transition(), false, [popped] {});
    return true;
}

void Navigator::popUntil(const RoutePredicate &keep)
{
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
    // While a push is animated this is still the page beneath, though topRoute() already answers
    // the new route.
    return _layout->currentWidget();
}

Navigator *Navigator::of(const QWidget *widget)
{
    // Starts at the parent, so a navigator passed in finds the one around it, not itself.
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

void Navigator::install(PageRoute &route)
{
    if (QWidget *page = route.page())
        _layout->addWidget(page);
}

std::unique_ptr<PageRoute> Navigator::takeTop()
{
    return take(_routes.size() - 1);
}

// `index` must be in range: pop() and pushReplacement() make sure there is a route before
// takeTop(), whose index would wrap around on an empty stack. The page leaves the layout but keeps
// its parent, so pop() can still animate it.
std::unique_ptr<PageRoute> Navigator::take(std::size_t index)
{
    std::unique_ptr<PageRoute> route = std::move(_routes[index]);
    _routes.erase(_routes.begin() + qsizetype(index));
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
    const auto place = [this, page = QPointer<QWidget>(page), offset, opening](double value) {
        if (page)
            page->setGeometry(QRect(offset(value, opening, size()), size()));
    };
    // setParent() hides the page; show() below brings it back once place() has put it at its
    // starting point.
    if (page->parentWidget() != this)
        page->setParent(this);
    place(from);
    page->raise();
    page->show();
    connect(animation, &QVariantAnimation::valueChanged, this, [place](const QVariant &value) { place(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, &Navigator::finishTransition);
    _transition = animation;
    _transitionDone = std::move(done);
    animation->start();
}

void Navigator::finishTransition()
{
    if (!_transition)
        return;
    // Cleared before done() runs, so that a nested call finds no transition to end. Since this can
    // run from the animation's finished signal, the animation is deleted later.
    QVariantAnimation *animation = std::exchange(_transition, nullptr);
    const std::function<void()> done = std::exchange(_transitionDone, {});
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
    done();
}

// The signal goes out even when the top route has no page to show.
void Navigator::showTop()
{
    if (!_routes.empty())
        if (QWidget *page = _routes.back()->page())
            _layout->setCurrentWidget(page);
    Q_EMIT stackChanged();
}
