#pragma once

#include "models/topic.h"
#include "services/api/api_response.h"

#include <QList>
#include <QString>

#include <memory>

#include <qcorotask.h>

class ApiClient;

// Hashtag topics: lookup, trending, followed and followed-by-me lists.
class TopicService {
public:
    explicit TopicService(ApiClient &api) : _api(api) {}

    static TopicService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> getTopics(QString text);
    // The topics of a getTopics answer: its data as a list, or the list under
    // "topics" (else "items") of an object; empty for a failed answer or other
    // data. Throws what the record reader throws for an item that is not a topic.
    static QList<Topic> topicsFrom(const RawApiResponse &answer);
    QCoro::Task<RawApiResponse> getTrending(int limit);
    QCoro::Task<RawApiResponse> getFollowedTopics();
    QCoro::Task<RawApiResponse> getReferencedTopics();
    QCoro::Task<RawApiResponse> followTopic(qint64 topicId);
    QCoro::Task<RawApiResponse> unfollowTopic(qint64 topicId);

private:
    // A follow or unfollow; once the server agreed, the kept topic lists are asked again.
    QCoro::Task<RawApiResponse> _changeFollow(QString path);

    ApiClient &_api;

    static inline std::unique_ptr<TopicService> _i;
};
