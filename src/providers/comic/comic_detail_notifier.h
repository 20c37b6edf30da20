#pragma once

#include "platform/providers/state_notifier.h"
#include "providers/comic/comic_detail_state.h"
#include "services/api/comic/comic_service.h"

#include <qcorotask.h>

class DataLayer;

// One convention event for its page. The event comes through the data
// layer under its detail key, so opening it again while the cached copy is
// fresh asks nothing; only a readable answer is cached. A refused or empty
// answer shows "加载失败", a failed request or an unreadable event "网络错误，
// 请稍后重试". A follow tap shows its change at once and is undone when the
// server refuses; taps while one runs are ignored. UI thread only.
class ComicDetailNotifier : public StateNotifier<ComicDetailState> {
    Q_OBJECT
public:
    ComicDetailNotifier(qint64 eventId, DataLayer &dataLayer, QObject *parent = nullptr);

    qint64 eventId() const { return _eventId; }
    bool isTogglingFollow() const { return _toggling; }

    // `forceRefresh` skips the cached copy (after an edit).
    QCoro::Task<> load(bool forceRefresh = false);
    QCoro::Task<> toggleFollow();

private:
    void setEventIfSame(const ComicEvent &event);

    qint64 _eventId;
    DataLayer &_dataLayer;
    ComicService _comic;
    bool _toggling = false;
    quint64 _generation = 0;
};
