#pragma once

#include "models/message.h"

#include <QJsonArray>
#include <QList>

#include <vector>

// The message objects of a cached page too long to show at once, put in
// order (newest first) by the fields the order looks at, without building a
// message of each, and handed out as messages a page at a time. An object
// whose id, sequence number or time cannot be read is left out, as is one
// that does not read as a message when its turn comes.
class CachedMessagePages {
public:
    CachedMessagePages() = default;
    explicit CachedMessagePages(const QJsonArray &items);

    // Up to `count` of the newest messages not handed out yet, newest first.
    QList<Message> takeNewest(int count);
    // Appends the objects not handed out yet, newest first, as they were cached.
    void appendRemainingTo(QJsonArray &array) const;
    bool isEmpty() const { return _next >= _order.size(); }
    void clear();

private:
    QJsonArray _items;
    std::vector<qsizetype> _order; // positions in `_items`, newest first
    std::size_t _next = 0;
};
