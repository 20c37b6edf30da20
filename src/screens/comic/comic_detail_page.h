#pragma once

#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class ComicDetailPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ComicDetailPage(qint64 eventId, QWidget *parent = nullptr);

    qint64 eventId() const { return _eventId; }

private:
    qint64 _eventId;
};
