#pragma once

#include "models/conversation.h"

#include <QList>
#include <QString>

#include <optional>

// The conversation list of the messages tab.
struct ConversationsState {
    QList<Conversation> conversations; // in display order
    bool isLoading = true;             // until the first list, cached or fetched, is in place
    std::optional<QString> error;      // the last load failure

    // An absent argument keeps the old value; clearError wins over error.
    ConversationsState copyWith(std::optional<QList<Conversation>> conversations = std::nullopt,
                                std::optional<bool> isLoading = std::nullopt,
                                std::optional<QString> error = std::nullopt, bool clearError = false) const;
};
