#pragma once

#include "models/message.h"

#include <QList>

#include <optional>

// What the chat room shows of one private conversation: its messages newest
// first, the loads and sends running, the channel's state and the other
// user's presence and typing. A value: every change makes a new one.
struct MessagesState {
    QList<Message> messages{}; // newest at index 0
    bool isLoading = false;    // a load, a page of history or a jump runs
    bool isSending = false;    // a message of the user is on its way
    bool hasMore = false;      // older history can be loaded
    int page = 1;              // the highest server page of history loaded so far
    bool wsConnected = false;
    bool otherUserTyping = false;
    std::optional<bool> otherUserIsOnline{}; // unknown until the server or a presence event says
    std::optional<qint64> highlightMessageId{};
    // The server has no such conversation for the user (not found, not theirs).
    bool conversationMissing = false;

    // An absent field keeps the old value; clearHighlight wins over a given highlight.
    struct Changes {
        std::optional<QList<Message>> messages{};
        std::optional<bool> isLoading{};
        std::optional<bool> isSending{};
        std::optional<bool> hasMore{};
        std::optional<int> page{};
        std::optional<bool> wsConnected{};
        std::optional<bool> otherUserTyping{};
        std::optional<bool> otherUserIsOnline{};
        std::optional<qint64> highlightMessageId{};
        bool clearHighlight = false;
        std::optional<bool> conversationMissing{};
    };
    MessagesState copyWith(const Changes &changes) const;
};
