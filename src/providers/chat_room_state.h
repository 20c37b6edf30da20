#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Which conversation's screen is on view, private or community alike: both
// kinds share the one value, so opening one replaces the other. New-message
// alerts and unread counting ask it before bothering the user.
class ChatRoomState {
public:
    // Remembers the id's decimal text; a null or invalid value clears it.
    static void setConversation(const QVariant &id);
    static bool isOpen(qint64 conversationId);
    // Open, and the client's window is the active one: what arrives there is read.
    static bool isSeen(qint64 conversationId);
    // Seen, with its newest messages in view: the reader scrolled far up has
    // not read what arrives below.
    static bool isRead(qint64 conversationId);
    // Whether the open screen shows its newest messages; true again whenever a conversation opens.
    static void setLatestInView(bool inView);

private:
    static inline std::optional<QString> _openConversationId;
    static inline bool _latestInView = true;
};
