/*
 * Declares the client for the community endpoints and the message type its chat sends. The service
 * keeps only a reference to an ApiClient, either passed to the constructor or reached through the
 * shared instance, and no community data. Calls return raw answers, so checking success and
 * reading the JSON is up to the caller.
 */
#pragma once

#include "services/api/api_response.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

// A forward declaration is enough because the class holds only a reference.
class ApiClient;

// Communities, their management and their group chat. Every read is a plain
// one: community data always comes fresh from the server.
class CommunityApiService {
public:
    // A group-chat message as the sender composes it.
    struct ChatMessage {
        QString content;
        QString messageType; // "text" for typed messages, "post" for a shared post
        // Aggregate initialisation fills these fields by position, and this one and the next have
        // the same type; swapping them would still compile and mix up the two values.
        std::optional<QString> clientMsgId;
        std::optional<QString> mediaUrl;
        // Unset and empty mean the same: no mention key is sent.
        std::optional<QList<qint64>> mentionUserIds;
        std::optional<qint64> quoteMessageId;
        std::optional<qint64> relatedId;
    };

    // Explicit, so an ApiClient never turns into a service by accident.
    explicit CommunityApiService(ApiClient &api) : _api(api) {}

    static CommunityApiService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> list(int limit, std::optional<QString> keyword);
    QCoro::Task<RawApiResponse> getMy();
    QCoro::Task<RawApiResponse> getDetail(qint64 communityId);
    QCoro::Task<RawApiResponse> create(QJsonObject fields);
    QCoro::Task<RawApiResponse> disband(qint64 communityId);
    QCoro::Task<RawApiResponse> join(qint64 communityId, std::optional<QString> message);
    QCoro::Task<RawApiResponse> leave(qint64 communityId);
    QCoro::Task<RawApiResponse> getMembers(qint64 communityId, int limit = 50);
    QCoro::Task<RawApiResponse> kick(qint64 communityId, qint64 userId);
    QCoro::Task<RawApiResponse> setRole(qint64 communityId, qint64 userId, QString role);
    QCoro::Task<RawApiResponse> getBans(qint64 communityId);
    QCoro::Task<RawApiResponse> banUser(qint64 communityId, qint64 userId, QString reason);
    QCoro::Task<RawApiResponse> unbanUser(qint64 communityId, qint64 userId);
    QCoro::Task<RawApiResponse> getAnnouncements(qint64 communityId);
    QCoro::Task<RawApiResponse> createAnnouncement(qint64 communityId, QString title, QString content, bool pinned);
    QCoro::Task<RawApiResponse> deleteAnnouncement(qint64 communityId, qint64 announcementId);
    QCoro::Task<RawApiResponse> getJoinRequests(qint64 communityId);
    QCoro::Task<RawApiResponse> approveJoin(qint64 communityId, qint64 requestId);
    QCoro::Task<RawApiResponse> rejectJoin(qint64 communityId, qint64 requestId);
    QCoro::Task<RawApiResponse> getHotPosts(qint64 communityId);
    // Older messages than `beforeId`, or the newest ones without it.
    QCoro::Task<RawApiResponse> getChat(qint64 communityId, std::optional<qint64> beforeId);
    QCoro::Task<RawApiResponse> getMessagesAround(qint64 communityId, qint64 targetMessageId);
    // Coroutine parameters are taken by value; a reference could dangle while the request is
    // waiting.
    QCoro::Task<RawApiResponse> sendMessage(qint64 communityId, ChatMessage message);
    QCoro::Task<RawApiResponse> recallMessage(qint64 communityId, qint64 messageId);

private:
    // Not owned: the client must outlive the service and its running calls.
    ApiClient &_api;

    // Inline, so the header can define it without a separate definition in a source file.
    static inline std::unique_ptr<CommunityApiService> _instance;
};
