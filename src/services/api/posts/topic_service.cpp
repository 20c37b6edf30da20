/*
 * Looks up topics, lists them and changes follows through the API client. The lists use the
 * deduplicated GET, so a follow or unfollow goes through _changeFollow, which drops the kept lists
 * once the server has accepted it. topicsFrom turns a raw answer into Topic records.
 */
#include "services/api/posts/topic_service.h"

#include "services/api/api_client.h"
#include "services/api/api_response_reader.h"
#include "services/api/api_service_instance.h"

namespace {

QString topicPath(qint64 topicId)
{
    return "/topics/" + QString::number(topicId);
}

} // namespace

TopicService &TopicService::instance()
{
    return sharedApiService(_i);
}

QCoro::Task<RawApiResponse> TopicService::getTopics(QString text)
{
    // Asks for the first three matches and no further page.
    const QVariantMap query{{"page", 1}, {"per_page", 3}, {"q", text}};
    co_return co_await _api.getDeduped(QStringLiteral("/topics/"), false, query);
}

QCoro::Task<RawApiResponse> TopicService::getTrending(int limit)
{
    const QVariantMap query{{"limit", limit}};
    co_return co_await _api.getDeduped(QStringLiteral("/topics/trending"), false, query);
}

QCoro::Task<RawApiResponse> TopicService::getFollowedTopics()
{
    const QVariantMap query{{"page", 1}};
    co_return co_await _api.getDeduped(QStringLiteral("/topics/followed"), false, query);
}

QCoro::Task<RawApiResponse> TopicService::getReferencedTopics()
{
    const QVariantMap query{{"page", 1}};
    co_return co_await _api.getDeduped(QStringLiteral("/topics/my-referenced"), false, query);
}

QCoro::Task<RawApiResponse> TopicService::followTopic(qint64 topicId)
{
    // Hands on the task of _changeFollow, so this method needs no co_await of its own.
    return _changeFollow(topicPath(topicId) + QStringLiteral("/follow"));
}

QCoro::Task<RawApiResponse> TopicService::unfollowTopic(qint64 topicId)
{
    // The backend has no DELETE for follows.
    return _changeFollow(topicPath(topicId) + QStringLiteral("/unfollow"));
}

QCoro::Task<RawApiResponse> TopicService::_changeFollow(QString path)
{
    RawApiResponse response = co_await _api.post(std::move(path));
    // A refused change leaves the kept lists in place, since nothing changed on the server. The
    // prefix covers the search, trending, followed and referenced lists alike.
    if (response.success)
        ApiClient::forgetReadsUnder(QStringLiteral("/topics/")); // their follower counts and flags changed
    co_return response;
}

QList<Topic> TopicService::topicsFrom(const RawApiResponse &answer)
{
    // Tested before the reader runs, so a null or scalar body gives an empty list and does not
    // reach it.
    if (!answer.success || !answer.data || !(answer.data->isArray() || answer.data->isObject()))
        return {};
    return ApiResponseReader::recordsFrom<Topic>(*answer.data, {QStringLiteral("topics"), QStringLiteral("items")});
}
