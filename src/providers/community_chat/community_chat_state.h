#pragma once

#include "models/community_member.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// What the group chat of one community shows: its rows oldest first, the
// first members (for the header, mentions and presence) and the loading
// flags. A plain value, replaced whole on every change.
struct CommunityChatState {
    QList<QJsonObject> messages;
    QList<CommunityMember> members;
    std::optional<qint64> conversationId;
    bool isLoading = true;
    bool isSending = false; // a picture or video is uploading
    bool isLoadingMembers = false;
    bool hasMore = false;
    std::optional<qint64> oldestMessageId;
    bool isLoadingMore = false;
    // The rows are a jump's window that ends before the newest message.
    bool hasNewer = false;
    bool isLoadingNewer = false;
    bool connected = false; // the real-time channel
    std::optional<qint64> highlightedMessageId;

    // Members whose user is known to be online, in list order.
    QList<CommunityMember> onlineMembers() const;
};
