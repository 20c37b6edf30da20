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
    bool isSending = false;
    bool isLoadingMembers = false;
    bool hasMore = false;
    std::optional<qint64> oldestMessageId;
    bool isLoadingMore = false;
    std::optional<qint64> highlightedMessageId;

    // Members whose user is known to be online, in list order.
    QList<CommunityMember> onlineMembers() const;
};
