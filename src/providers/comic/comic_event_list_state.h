#pragma once

#include "models/comic_event.h"

#include <QList>
#include <QString>

#include <optional>

// One paged list of convention events as a screen shows it. A value: every
// change makes a new one.
struct ComicEventListState {
    QList<ComicEvent> events{};
    qint64 page = 1;            // the last page loaded
    bool hasMore = true;        // the server has pages after `page`
    bool isLoading = true;      // the first page is under way
    bool isLoadingMore = false; // a further page is under way
    std::optional<QString> error{};
};
