/*
 * Embeds the home screen as its content and, when given an id, queues openChat, which pushes the
 * chat room route on the surrounding navigator.
 */
#include "routes/chat_deep_link_screen.h"

#include "models/conversation.h"
#include "platform/ui/navigation/navigator.h"
#include "routes/route_pages.h"

#include <QTimer>
#include <QVBoxLayout>

ChatDeepLinkScreen::ChatDeepLinkScreen(RoutePages &pages, std::optional<qint64> conversationId, QWidget *parent)
    : QWidget(parent), _pages(pages), _conversationId(conversationId)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages.home(messagesTab));
    // Queued for the event loop, because a screen still being constructed has no navigator around
    // it yet.
    if (_conversationId)
        QTimer::singleShot(0, this, &ChatDeepLinkScreen::openChat);
}

void ChatDeepLinkScreen::openChat()
{
    if (_chatOpened)
        return;
    Navigator *navigator = Navigator::of(this);
    // If another page is on top by now, the chat is not pushed over it.
    if (!navigator || navigator->currentPage() != this)
        return;
    _chatOpened = true;
    Conversation conversation;
    conversation.id = *_conversationId;
    conversation.type = QStringLiteral("single");
    RoutePages *pages = &_pages;
    auto route =
        std::make_unique<PageRoute>(RouteSettings{}, [pages, conversation] { return pages->chatRoom(conversation); });
    navigator->push(std::move(route));
}
