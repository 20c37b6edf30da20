/*
 * Opens a page as a detached task, so callers need not handle the task that push() returns.
 */
#include "platform/ui/navigation/open_page.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"

void openPage(QWidget *from, const QString &name, std::function<QWidget *()> build)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        return;
    // Takes the task by value, so the coroutine's own frame holds it while waiting.
    auto waiting = [](QCoro::Task<QVariant> opening) -> QCoro::Task<> { co_await std::move(opening); };
    startDetached(waiting(navigator->push(std::make_unique<PageRoute>(RouteSettings{name}, std::move(build)))), name);
}
