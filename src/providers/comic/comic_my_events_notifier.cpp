/*
 * Loads the first page of the user's published or followed events straight from the service and
 * turns the outcome into list state. fetchPage() picks the endpoint by mode.
 */
#include "providers/comic/comic_my_events_notifier.h"

#include <QPointer>

ComicMyEventsNotifier::ComicMyEventsNotifier(FetchMode mode, QObject *parent)
    : ComicEventListNotifier(parent), _mode(mode)
{
}

QCoro::Task<> ComicMyEventsNotifier::loadFirst()
{
    const quint64 generation = beginFirstLoad();
    QPointer<ComicMyEventsNotifier> self(this);
    std::optional<ApiResponse<ComicEventsPage>> answer;
    try {
        QCoro::Task<ApiResponse<ComicEventsPage>> request = fetchPage(1);
        answer = co_await std::move(request);
    } catch (...) {
        answer.reset();
    }
    // `self` is tested first, because isCurrent() reads members that are gone if the notifier was
    // destroyed during the request.
    if (!self || !isCurrent(generation))
        co_return;
    if (answer && answer->success && answer->data) {
        showFirstPage(*answer->data);
        co_return;
    }
    ComicEventListState next = state();
    next.isLoading = false;
    // No answer means the request threw. A success without data also ends here and gets the
    // server's message or the fixed text.
    if (!answer)
        next.error = QStringLiteral("网络错误，请稍后重试");
    else
        next.error = answer->message && !answer->message->isEmpty() ? *answer->message : QStringLiteral("加载失败");
    setState(std::move(next));
}

QCoro::Task<ApiResponse<ComicEventsPage>> ComicMyEventsNotifier::fetchPage(int page)
{
    if (_mode == FetchMode::myEvents)
        return _comic.getMyEvents(page);
    return _comic.getMyFollowed(page, pageSize);
}
