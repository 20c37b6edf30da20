#pragma once

#include "providers/comic/comic_event_draft.h"

#include <QString>

#include <optional>

#include <qcorotask.h>

// Sends a convention event: the new pictures are uploaded one after another
// (type "comic"), then one request creates the event (no id) or updates the
// event with that id. When a picture cannot be uploaded nothing is sent and
// the message names the picture ("图片 2 上传失败，请重试", or the server's own
// text); pictures uploaded before it stay on the server. Holds nothing.
class ComicEventPublisher {
public:
    struct Outcome {
        bool success = false;
        QString message{}; // what the user is told when it failed
    };

    QCoro::Task<Outcome> publish(ComicEventDraft draft, std::optional<qint64> eventId);
};
