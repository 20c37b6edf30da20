/*
 * Fills the room's services with the process-wide socket and chat API instances and a file-dialog
 * picker; markRead looks up ChatService at each call.
 */
#include "screens/chat/chat_room_services.h"

#include "platform/ui/forms/image_picker.h"
#include "services/api/chat/chat_service.h"
#include "services/realtime/websocket_service.h"

const Provider<ChatRoomServices> chatRoomServicesProvider([](Ref &) {
    ChatRoomServices services;
    services.webSocket = &WebSocketService::instance();
    services.markRead = [](qint64 conversationId) { return ChatService::instance().markRead(conversationId); };
    services.imagePicker = ImagePicker::fileDialog();
    return services;
});
