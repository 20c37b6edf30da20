/*
 * Derives the next list state by copying the current one and replacing just the parts passed in,
 * so the original stays untouched.
 */
#include "providers/conversations/conversations_state.h"

ConversationsState ConversationsState::copyWith(std::optional<QList<Conversation>> conversations,
                                                std::optional<bool> isLoading, std::optional<QString> error,
                                                bool clearError) const
{
    ConversationsState next = *this;
    // An empty list that is present still replaces the old one.
    if (conversations)
        next.conversations = std::move(*conversations);
    if (isLoading)
        next.isLoading = *isLoading;
    if (clearError)
        next.error.reset();
    else if (error)
        next.error = std::move(error);
    return next;
}
