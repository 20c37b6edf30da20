#pragma once

#include "models/comic_event.h"
#include "screens/search/tap_row.h"

class ElidedLabel;
class QHBoxLayout;
class QLabel;

// One convention event in a discovery list: its cover, its name, its dates
// with its status in the status colour, and its city and venue. A tap opens
// the event's page. Recycled rows rebind another event.
class ComicEventSummaryRow : public TapRow {
    Q_OBJECT
public:
    static constexpr int coverSide = 64;

    explicit ComicEventSummaryRow(QWidget *parent = nullptr);

    void bind(const ComicEvent &event);
    const ComicEvent &event() const { return _event; }

private:
    ComicEvent _event;
    QHBoxLayout *_row;
    QWidget *_cover = nullptr;
    ElidedLabel *_name;
    QLabel *_dates;
    QLabel *_status;
    ElidedLabel *_where;
};
