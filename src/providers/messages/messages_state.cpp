#include "providers/messages/messages_state.h"

MessagesState MessagesState::copyWith(const Changes &changes) const
{
    MessagesState next = *this;
    if (changes.messages)
        next.messages = *changes.messages;
    next.isLoading = changes.isLoading.value_or(isLoading);
    next.isSending = changes.isSending.value_or(isSending);
    next.hasMore = changes.hasMore.value_or(hasMore);
    next.page = changes.page.value_or(page);
    next.wsConnected = changes.wsConnected.value_or(wsConnected);
    next.otherUserTyping = changes.otherUserTyping.value_or(otherUserTyping);
    next.conversationMissing = changes.conversationMissing.value_or(conversationMissing);
    if (changes.otherUserIsOnline)
        next.otherUserIsOnline = changes.otherUserIsOnline;
    if (changes.highlightMessageId)
        next.highlightMessageId = changes.highlightMessageId;
    if (changes.clearHighlight)
        next.highlightMessageId.reset();
    return next;
}
