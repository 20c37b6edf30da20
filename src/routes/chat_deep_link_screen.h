#pragma once

#include <QWidget>

#include <optional>

class RoutePages;

// The messages tab of the home screen opened from a chat link; with a
// conversation id it pushes that chat room on top, once per screen.
class ChatDeepLinkScreen : public QWidget {
    Q_OBJECT
public:
    ChatDeepLinkScreen(RoutePages &pages, std::optional<qint64> conversationId, QWidget *parent = nullptr);

    static constexpr int messagesTab = 2;

    bool chatOpened() const { return _chatOpened; }

private:
    void openChat();

    RoutePages &_pages;
    std::optional<qint64> _conversationId;
    bool _chatOpened = false;
};
