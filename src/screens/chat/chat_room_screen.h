#pragma once

#include "models/conversation.h"
#include "widgets/placeholder_page.h"

// Stands in for the page until it is built; keeps what it was opened with.
class ChatRoomScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ChatRoomScreen(Conversation conversation, QWidget *parent = nullptr);

    const Conversation &conversation() const { return _conversation; }

private:
    Conversation _conversation;
};
