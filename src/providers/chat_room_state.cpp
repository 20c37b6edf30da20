/*
 * Keeps one process-wide record of the open conversation in static members, which setConversation
 * and leave write; isOpen, isSeen and isRead build on one another, each adding a condition.
 */
#include "providers/chat_room_state.h"

#include <QGuiApplication>

void ChatRoomState::setConversation(const QVariant &id, const void *page)
{
    _latestInView = true;
    if (!id.isValid() || id.isNull()) {
        _openConversationId.reset();
        _setBy = nullptr;
        return;
    }
    _openConversationId = id.toString();
    _setBy = page;
}

void ChatRoomState::leave(const void *page)
{
    if (isSetBy(page))
        setConversation(QVariant());
}

bool ChatRoomState::isSetBy(const void *page)
{
    // Without a page there is no owner to match, so leave() cannot clear a value that was set
    // under no page.
    return page && _openConversationId && _setBy == page;
}

bool ChatRoomState::isOpen(qint64 conversationId)
{
    return _openConversationId && *_openConversationId == QString::number(conversationId);
}

bool ChatRoomState::isSeen(qint64 conversationId)
{
    // Without an application object there is no window state to ask, and an open conversation
    // counts as seen.
    return isOpen(conversationId) && (!qGuiApp || QGuiApplication::applicationState() == Qt::ApplicationActive);
}

bool ChatRoomState::isRead(qint64 conversationId)
{
    return isSeen(conversationId) && _latestInView;
}

void ChatRoomState::setLatestInView(bool inView)
{
    _latestInView = inView;
}
