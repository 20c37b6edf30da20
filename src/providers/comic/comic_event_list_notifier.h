#pragma once

#include "models/comic_events_page.h"
#include "platform/providers/state_notifier.h"
#include "providers/comic/comic_event_list_state.h"
#include "services/api/api_response.h"
#include "services/api/comic/comic_service.h"

#include <qcorotask.h>

class DataLayer;

// A paged list of convention events, ten a page. Further pages are appended
// while the server says it has more, one request at a time. A follow tap
// goes through the events' one follow state (ComicFollowing), whose every
// change the list shows for the events it holds. The answer of a page
// asked for before the latest first-page load started is dropped, so an old
// page never mixes into a new list. UI thread only; the owner keeps the
// notifier alive while its tasks run or disposes it.
class ComicEventListNotifier : public StateNotifier<ComicEventListState> {
    Q_OBJECT
public:
    static constexpr int pageSize = 10;

    // Loads page 1 and replaces the list.
    virtual QCoro::Task<> loadFirst() = 0;
    // Appends the page after the last one loaded; nothing while one is under
    // way or when the server has no more.
    QCoro::Task<> loadMore();
    QCoro::Task<> toggleFollow(int index);

protected:
    explicit ComicEventListNotifier(QObject *parent = nullptr);

    virtual QCoro::Task<ApiResponse<ComicEventsPage>> fetchPage(int page) = 0;
    // Whether paging stays on after a refused further page (the next scroll asks again).
    virtual bool retriesRefusedPages() const = 0;
    // Where the lists' cached pages live (dropped after a follow change).
    virtual DataLayer &cache();

    // Starts a first-page load: the loading state, and a new generation that
    // makes older answers stale.
    quint64 beginFirstLoad();
    bool isCurrent(quint64 generation) const { return mounted() && generation == _generation; }
    void showFirstPage(const ComicEventsPage &page);

    ComicService _comic;

private:
    quint64 _generation = 0;
};
