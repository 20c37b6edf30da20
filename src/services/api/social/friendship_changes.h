#pragma once

#include <QObject>

// Announces that the signed-in user's friendships or friend requests changed
// on the server (a request sent, withdrawn, accepted or rejected, a friend
// removed). Views that show counts or lists of friends reload on it. Lives on
// the UI thread for the whole run.
class FriendshipChanges final : public QObject {
    Q_OBJECT

public:
    static FriendshipChanges &instance()
    {
        static FriendshipChanges changes;
        return changes;
    }

Q_SIGNALS:
    void changed();
};
