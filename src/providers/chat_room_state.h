#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Which conversation's screen is on view, private or community alike: both
// kinds share the one value, so opening one replaces the other. New-message
// alerts and unread counting ask it before bothering the user. A chat page
// sets it while it is the window's top page, under its own name: when it is
// covered or goes, it clears only what it set itself, so that however many
// pages of one conversation come and go, the value names the page on top.
class ChatRoomState {
public:
    // Remembers the id's decimal text, set by `page` (none: by no page in
    // particular); a null or invalid value clears it.
    static void setConversation(const QVariant &id, const void *page = nullptr);
    // `page` is no longer on top: what it set is cleared, what another page set since stays.
    static void leave(const void *page);
    // The value was set by `page` and is still there.
    static bool isSetBy(const void *page);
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
    static inline const void *_setBy = nullptr;
    static inline bool _latestInView = true;
};
