#pragma once

#include "providers/comic/comic_my_events_notifier.h"

#include <QWidget>

#include <qcorotask.h>

class ComicEventListBody;
class QTabBar;

// "我的漫展": the events the user published ("我发布的") and those they
// follow ("我关注的"), each a paged list of event cards with pull-to-refresh
// (F5) and further pages near the end. Opening an event and coming back
// reloads that list from its first page. In the followed list a follow tap
// changes the event at once and keeps it listed until the next load. UI
// thread only.
class ComicMyEventsPage : public QWidget {
    Q_OBJECT
public:
    using FetchMode = ComicMyEventsNotifier::FetchMode;

    explicit ComicMyEventsPage(QWidget *parent = nullptr);
    ~ComicMyEventsPage() override;

    QTabBar *tabBar() const { return _tabs; }
    ComicMyEventsNotifier &notifier(FetchMode mode) const;
    ComicEventListBody *listBody(FetchMode mode) const;

private:
    ComicEventListBody *buildList(ComicMyEventsNotifier *notifier);

    QTabBar *_tabs;
    ComicMyEventsNotifier *_published;
    ComicMyEventsNotifier *_followed;
    ComicEventListBody *_publishedList = nullptr;
    ComicEventListBody *_followedList = nullptr;
    // Opens the event's page and reloads the list once it closes.
    QCoro::Task<> _openEvent(FetchMode mode, qint64 eventId);
};
