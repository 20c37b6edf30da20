#pragma once

#include "models/comic_event.h"

#include <QObject>
#include <QSet>

#include <optional>

#include <qcorotask.h>

class DataLayer;

// The one follow state of each convention event, whichever view shows it
// (timeline, my events, the event's page, a card on its own). Every follow tap
// goes through toggle(): the turned-over state is announced at once, then
// the server's answer (its "isFollowed" and "followCount" where it gives
// them) or, on a refusal, the state shown before the tap. Every view applies
// what is announced for the events it shows. An accepted change also drops the
// cached copies of the event's page and of the timeline's first pages, so that
// the next opening or refresh reads the server. One toggle per event at a
// time. UI thread only; lives for the whole run.
class ComicFollowing : public QObject {
    Q_OBJECT
public:
    static ComicFollowing &instance();

    // False when the server refused or could not be reached; nothing when
    // a toggle of that event is still under way.
    QCoro::Task<std::optional<bool>> toggle(ComicEvent shown, DataLayer &cache);
    bool isToggling(qint64 eventId) const { return _toggling.contains(eventId); }

    // The event with the announced state; unchanged for another event.
    static ComicEvent applied(const ComicEvent &event, qint64 eventId, bool isFollowed, qint64 followCount);

Q_SIGNALS:
    void changed(qint64 eventId, bool isFollowed, qint64 followCount);

private:
    ComicFollowing() = default;

    QSet<qint64> _toggling;
};
