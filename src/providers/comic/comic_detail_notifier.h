#pragma once

#include "platform/providers/state_notifier.h"
#include "providers/comic/comic_detail_state.h"

#include <qcorotask.h>

class DataLayer;

// One convention event for its page. The event comes through the data
// layer under its detail key, so opening it again while the cached copy is
// fresh asks nothing; only a readable answer is cached. A refused or empty
// answer shows "加载失败", a failed request or an unreadable event "网络错误，
// 请稍后重试". A follow tap goes through the events' one follow state
// (ComicFollowing), whose every change for this event the page shows; taps
// while one runs are ignored. UI thread only.
class ComicDetailNotifier : public StateNotifier<ComicDetailState> {
    Q_OBJECT
public:
    ComicDetailNotifier(qint64 eventId, DataLayer &dataLayer, QObject *parent = nullptr);

    qint64 eventId() const { return _eventId; }
    bool isTogglingFollow() const;

    // `forceRefresh` skips the cached copy (after an edit).
    QCoro::Task<> load(bool forceRefresh = false);
    QCoro::Task<> toggleFollow();

private:
    void setEventIfSame(const ComicEvent &event);

    qint64 _eventId;
    DataLayer &_dataLayer;
    quint64 _generation = 0;
};
