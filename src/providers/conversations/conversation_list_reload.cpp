#include "providers/conversations/conversation_list_reload.h"

const Provider<std::function<void()>> conversationListReloadProvider([](Ref &) {
    return std::function<void()>([] {});
});
