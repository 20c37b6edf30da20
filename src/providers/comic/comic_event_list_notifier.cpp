#include "providers/comic/comic_event_list_notifier.h"

#include "providers/comic/comic_follow_flip.h"

#include <QPointer>

ComicEventListNotifier::ComicEventListNotifier(QObject *parent)
    : StateNotifier<ComicEventListState>(ComicEventListState{}) // the first load is under way from the start
{
    setParent(parent);
}

quint64 ComicEventListNotifier::beginFirstLoad()
{
    ComicEventListState next = state();
    next.isLoading = true;
    next.isLoadingMore = false;
    next.error.reset();
    next.page = 1;
    setState(std::move(next));
    return ++_generation;
}

void ComicEventListNotifier::showFirstPage(const ComicEventsPage &page)
{
    ComicEventListState next = state();
    next.events = page.records;
    next.page = page.page;
    next.hasMore = page.page < page.pages;
    next.isLoading = false;
    next.error.reset();
    setState(std::move(next));
}

QCoro::Task<> ComicEventListNotifier::loadMore()
{
    if (state().isLoadingMore || !state().hasMore || state().isLoading)
        co_return;
    const quint64 generation = _generation;
    ComicEventListState loading = state();
    loading.isLoadingMore = true;
    setState(std::move(loading));

    QPointer<ComicEventListNotifier> self(this);
    std::optional<ApiResponse<ComicEventsPage>> answer;
    try {
        QCoro::Task<ApiResponse<ComicEventsPage>> request = fetchPage(int(state().page) + 1);
        answer = co_await std::move(request);
    } catch (...) {
        answer.reset();
    }
    if (!self || !isCurrent(generation))
        co_return;
    ComicEventListState next = state();
    next.isLoadingMore = false;
    if (answer && answer->success && answer->data) {
        next.events.append(answer->data->records);
        next.page = answer->data->page;
        next.hasMore = answer->data->page < answer->data->pages;
    } else if (answer && !retriesRefusedPages()) {
        next.hasMore = false;
    }
    setState(std::move(next));
}

QCoro::Task<> ComicEventListNotifier::toggleFollow(int index)
{
    if (index < 0 || index >= state().events.size())
        co_return;
    const ComicEvent kept = state().events.at(index);
    const quint64 generation = _generation;
    ComicEventListState next = state();
    next.events[index] = ComicFollowFlip::flipped(kept);
    setState(std::move(next));

    QPointer<ComicEventListNotifier> self(this);
    bool accepted = false;
    try {
        QCoro::Task<ApiResponse<QJsonObject>> request = _comic.toggleFollow(kept.id);
        const ApiResponse<QJsonObject> answer = co_await std::move(request);
        accepted = answer.success;
    } catch (...) {
        accepted = false;
    }
    if (self && isCurrent(generation) && !accepted)
        replaceById(kept);
}

void ComicEventListNotifier::replaceById(const ComicEvent &event)
{
    ComicEventListState next = state();
    for (ComicEvent &shown : next.events) {
        if (shown.id == event.id) {
            shown = event;
            setState(std::move(next));
            return;
        }
    }
}
