/*
 * Keeps a paged list of convention events with one load counter behind it. A first load starts
 * with beginFirstLoad, which resets the paging and returns a number, and ends with showFirstPage
 * replacing the events; loadMore then appends the page after the last one stored. Follow changes
 * arrive through ComicFollowing's signal and patch the matching events without a reload.
 */
#include "providers/comic/comic_event_list_notifier.h"

#include "providers/comic/comic_following.h"
#include "services/cache/data_layer.h"

#include <QPointer>

ComicEventListNotifier::ComicEventListNotifier(QObject *parent)
    : StateNotifier<ComicEventListState>(ComicEventListState{}) // the first load is under way from the start
{
    setParent(parent);
    connect(&ComicFollowing::instance(), &ComicFollowing::changed, this,
            [this](qint64 eventId, bool isFollowed, qint64 followCount) {
        if (!mounted())
            return;
        ComicEventListState next = state();
        // Stays false when the event is not in this list, and the copy is then discarded without a
        // state change.
        bool shown = false;
        for (ComicEvent &event : next.events) {
            if (event.id == eventId) {
                event = event.copyWith(followCount, isFollowed);
                shown = true;
            }
        }
        if (shown)
            setState(std::move(next));
    });
}

DataLayer &ComicEventListNotifier::cache()
{
    return DataLayer::instance();
}

quint64 ComicEventListNotifier::beginFirstLoad()
{
    ComicEventListState next = state();
    next.isLoading = true;
    // A loadMore that finds itself no longer current returns without clearing its flag, so the
    // flag is cleared here.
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
    // Page 1 of 3 leaves more to load; page 3 of 3 does not.
    next.hasMore = page.page < page.pages;
    next.isLoading = false;
    next.error.reset();
    setState(std::move(next));
}

QCoro::Task<> ComicEventListNotifier::loadMore()
{
    // A second call during a load would ask for the same page and append it twice.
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
    // The page number advances only on success. After a thrown request, which leaves `answer`
    // empty and hasMore true, the next call therefore asks for the same page. A refused answer, or
    // one without data, ends the paging unless retriesRefusedPages() keeps it open.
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
    // An index outside the current events is ignored, which keeps at() within its range.
    if (index < 0 || index >= state().events.size())
        co_return;
    QCoro::Task<std::optional<bool>> toggling = ComicFollowing::instance().toggle(state().events.at(index), cache());
    co_await std::move(toggling);
}
