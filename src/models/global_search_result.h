#pragma once

#include "models/comic_event.h"
#include "models/post.h"
#include "models/user.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One answer of the global search: the kind of query the server recognised
// and the people, posts and convention events it found. A member that is
// missing or not a list reads as empty, and a list item that is not an
// object is read as an empty object; a record reader that rejects an item
// (an event without an integer id) fails the whole answer.
struct GlobalSearchResult {
    std::optional<QString> type{};
    QList<User> users{};
    QList<Post> posts{};
    QList<ComicEvent> events{};

    // Throws what the record readers throw.
    static GlobalSearchResult fromJson(const QJsonObject &json);

    bool isEmpty() const { return users.isEmpty() && posts.isEmpty() && events.isEmpty(); }
};
