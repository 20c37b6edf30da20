/*
 * Declares one awaitable call per friend operation, each handing back the raw API response for the
 * caller to interpret. The ApiClient is held by reference, so it has to outlive the service.
 */
#pragma once

#include "services/api/api_response.h"

#include <memory>

#include <qcorotask.h>

class ApiClient;

// Friends, friend requests and friend suggestions.
class FriendService {
public:
    explicit FriendService(ApiClient &api) : _api(api) {}

    static FriendService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> getFriends();
    QCoro::Task<RawApiResponse> getFriendCount(qint64 userId);
    QCoro::Task<RawApiResponse> checkStatus(qint64 userId);
    QCoro::Task<RawApiResponse> sendRequest(qint64 userId);
    // This and the next two take the id of the request, whereas sendRequest() and deleteFriend()
    // take a user id; both are qint64, so the compiler cannot catch a mix-up.
    QCoro::Task<RawApiResponse> cancelRequest(qint64 requestId);
    QCoro::Task<RawApiResponse> acceptRequest(qint64 requestId);
    QCoro::Task<RawApiResponse> rejectRequest(qint64 requestId);
    // The two request lists always come fresh from the server.
    QCoro::Task<RawApiResponse> getReceivedRequests();
    QCoro::Task<RawApiResponse> getSentRequests();
    QCoro::Task<RawApiResponse> getFriendRecommendations();
    QCoro::Task<RawApiResponse> deleteFriend(qint64 userId);

private:
    ApiClient &_api;

    static inline std::unique_ptr<FriendService> _i;
};
