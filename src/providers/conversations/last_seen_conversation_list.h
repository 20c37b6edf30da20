#pragma once

#include "models/conversation.h"
#include "platform/async/clock.h"
#include "services/cache/kept_value.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

#include <qcorotask.h>

class DataLayer;

// The conversation list exactly as the messages tab last showed it (direct
// and community chats, unread counts as the user left them), kept in the
// signed-in user's cache without expiry, so that a start without the server
// shows the truth as last seen instead of the older database rows. Goes with
// the account's cache at sign-out. UI thread only; writes are best effort.
class LastSeenConversationList {
public:
    static const QString key; // "conv:last_seen"

    LastSeenConversationList(DataLayer *dataLayer, Clock &clock);

    // Stores the list unless it is the one stored last; the write is posted
    // at once, so writes land in the order the list changed.
    void keep(const QList<Conversation> &conversations);
    // The kept list in the JSON form of its conversations; absent when
    // nothing was kept for this account or the cache does not answer.
    QCoro::Task<std::optional<QJsonArray>> read();

private:
    KeptValue _kept;
};
