#pragma once

#include "platform/providers/provider.h"
#include "services/api/api_response.h"

#include <functional>
#include <memory>

#include <qcorotask.h>

class ImagePicker;
class WebSocketService;

// What the private chat room reaches beyond its conversation's state: the
// real-time service (its connection and its error texts), the read mark over
// the API for when the channel is down, and the picture picker. The run's
// services by default; tests override the provider.
struct ChatRoomServices {
    WebSocketService *webSocket = nullptr;
    std::function<QCoro::Task<RawApiResponse>(qint64 conversationId)> markRead;
    std::shared_ptr<ImagePicker> imagePicker;
};

extern const Provider<ChatRoomServices> chatRoomServicesProvider;
