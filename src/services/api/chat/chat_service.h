#pragma once

#include "services/api/api_response.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ApiClient;

// Private conversations over REST: listing, paging, read marks and sharing a
// post. Typed messages travel over the real-time channel instead.
class ChatService {
public:
    explicit ChatService(ApiClient &api) : _api(api) {}

    static ChatService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> getConversations();
    // The next getConversations() asks the server: the list it answered
    // last has changed since (a conversation read, a message come or gone).
    void forgetConversations();
    QCoro::Task<RawApiResponse> getMessages(qint64 conversationId, int page = 1);
    QCoro::Task<RawApiResponse> getMessagesAfter(qint64 conversationId, qint64 messageId);
    QCoro::Task<RawApiResponse> getMessagesAround(qint64 conversationId, qint64 targetMessageId);
    QCoro::Task<RawApiResponse> getBatchMessages(QList<qint64> conversationIds);
    QCoro::Task<RawApiResponse> markRead(qint64 conversationId);
    QCoro::Task<RawApiResponse> getUserStatus(qint64 userId);
    // The private conversation with that user, created by the server when missing.
    QCoro::Task<RawApiResponse> getOrCreateConversation(qint64 otherUserId);
    // Shares a post; a success plays the send sound.
    QCoro::Task<RawApiResponse> sendMessage(qint64 conversationId, QString content, std::optional<QString> mediaUrl,
                                            qint64 relatedPostId);

private:
    ApiClient &_api;

    static inline std::unique_ptr<ChatService> _i;
};
