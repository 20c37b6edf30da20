#pragma once

#include "models/topic.h"

#include <QObject>

// The process-wide hub through which a view that followed or unfollowed a
// topic tells every list showing that topic (its rows, the trending topics).
// Announced only after the server agreed; delivered on the next turn of the
// event loop, never inside the announcing call. Lives for the whole run on
// the UI thread.
class TopicInteractionNotifier : public QObject {
    Q_OBJECT
public:
    static TopicInteractionNotifier &instance();

    // The topic as it is now: followed or not, with its new follower count.
    void notifyFollowChanged(const Topic &topic);

Q_SIGNALS:
    void onFollowChanged(const Topic &topic);

private:
    TopicInteractionNotifier() = default;
};
