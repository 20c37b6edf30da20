/*
 * Builds the "/comic" requests on the shared ApiClient and turns their answers into what the
 * callers get. An endpoint method puts together a path and a query or body and starts the request;
 * pageOf and whenAnswered then turn typed reads into records, while withFallback only replaces the
 * text of a failed write. The comment lists, event submission and event update hand back the
 * client's task as it is, so their failures keep the client's own text. The methods touch no
 * member and the helper coroutines are free functions, so a ComicService may be destroyed while
 * its request is still running.
 */
#include "services/api/comic/comic_service.h"

#include "services/api/api_client.h"
#include "services/api/api_response_reader.h"

#include <functional>

namespace {

// Ends in a slash so that an id can follow directly; the list and submit paths have no slash at
// the end and are therefore spelled out where they are used.
const QString kEvents = QStringLiteral("/comic/events/");

// For event 12 this gives "/comic/events/12", to which callers append parts such as "/follow" or
// "/comments".
QString eventPath(qint64 eventId)
{
    return kEvents + QString::number(eventId);
}

// Comments are addressed by their own id and not below their event: comment 7 is
// "/comic/events/comments/7".
QString eventCommentPath(qint64 commentId)
{
    return kEvents + QStringLiteral("comments/") + QString::number(commentId);
}

// Reads the answer of `request` once it comes.
template<typename T>
QCoro::Task<T> whenAnswered(QCoro::Task<RawApiResponse> request, std::function<T(const RawApiResponse &)> read)
{
    // Both parameters are taken by value because the coroutine outlives the call that made it; a
    // reference to the caller's lambda or task would dangle once the service method returned. The
    // task can only be moved, never copied.
    const RawApiResponse answer = co_await std::move(request);
    co_return read(answer);
}

// The three event listings share this, so they differ only in path, query and fallback text.
QCoro::Task<ApiResponse<ComicEventsPage>> pageOf(QString path, QVariantMap query, QString fallback)
{
    QCoro::Task<RawApiResponse> request = ApiClient::instance().getDeduped(path, false, query);
    // `fallback` is captured by copy, since the lambda runs after pageOf has returned.
    return whenAnswered<ApiResponse<ComicEventsPage>>(std::move(request), [fallback](const RawApiResponse &answer) {
        return ApiResponseReader::record<ComicEventsPage>(answer, fallback);
    });
}

// A successful answer untouched; a failed one with the fallback in place of a technical text.
QCoro::Task<RawApiResponse> withFallback(QCoro::Task<RawApiResponse> request, QString fallback)
{
    const RawApiResponse answer = co_await std::move(request);
    co_return answer.success ? answer : ApiResponseReader::failure(answer, fallback);
}

} // namespace

QCoro::Task<ApiResponse<ComicEventsPage>> ComicService::getEvents(int pageSize, QString city, int page)
{
    // Parameters come in the order size, city, page: getEvents(20) asks for page=1 and size=20
    // without a city.
    QVariantMap query{{QStringLiteral("page"), page}, {QStringLiteral("size"), pageSize}};
    // The city entry "全部" (all) is a choice of the interface, not a city, so it is left out just
    // like an empty one and the list stays unfiltered.
    if (!city.isEmpty() && city != QStringLiteral("全部"))
        query.insert(QStringLiteral("city"), city);
    return pageOf(QStringLiteral("/comic/events"), query, QStringLiteral("获取漫展列表失败"));
}

QCoro::Task<ApiResponse<ComicEventsPage>> ComicService::getMyFollowed(int page, int pageSize)
{
    return pageOf(QStringLiteral("/comic/my-followed"),
                  {{QStringLiteral("page"), page}, {QStringLiteral("size"), pageSize}},
                  QStringLiteral("获取关注的漫展失败"));
}

QCoro::Task<ApiResponse<ComicEventsPage>> ComicService::getMyEvents(int page)
{
    return pageOf(QStringLiteral("/comic/my-events"), {{QStringLiteral("page"), page}, {QStringLiteral("size"), 10}},
                  QStringLiteral("获取我的漫展失败"));
}

QCoro::Task<ApiResponse<ComicEvent>> ComicService::getEventDetail(qint64 eventId)
{
    QCoro::Task<RawApiResponse> request = ApiClient::instance().getDeduped(eventPath(eventId));
    return whenAnswered<ApiResponse<ComicEvent>>(std::move(request), [](const RawApiResponse &answer) {
        return ApiResponseReader::record<ComicEvent>(answer, QStringLiteral("获取漫展详情失败"),
                                                     &ComicEvent::fromDetailJson);
    });
}

QCoro::Task<ApiResponse<QList<ComicCity>>> ComicService::getCities()
{
    QCoro::Task<RawApiResponse> request = ApiClient::instance().getDeduped(QStringLiteral("/comic/cities"));
    return whenAnswered<ApiResponse<QList<ComicCity>>>(std::move(request), [](const RawApiResponse &answer) {
        return ApiResponseReader::list<ComicCity>(answer, QStringLiteral("获取城市列表失败"));
    });
}

QCoro::Task<ApiResponse<QJsonObject>> ComicService::toggleFollow(qint64 eventId)
{
    // The same request flips the state both ways, so repeating it after an unclear result may undo
    // the first call.
    QCoro::Task<RawApiResponse> request = ApiClient::instance().post(eventPath(eventId) + QStringLiteral("/follow"));
    return whenAnswered<ApiResponse<QJsonObject>>(std::move(request), [](const RawApiResponse &answer) {
        // The reader gives the data object back unchanged, which lets record() handle success and
        // failure here as it does for the typed records.
        return ApiResponseReader::record<QJsonObject>(answer, QStringLiteral("操作失败"),
                                                      [](const QJsonObject &data) { return data; });
    });
}

QCoro::Task<RawApiResponse> ComicService::getEventComments(qint64 eventId, int page)
{
    return ApiClient::instance().get(eventPath(eventId) + QStringLiteral("/comments"),
                                     {{QStringLiteral("page"), page}, {QStringLiteral("size"), 20}});
}

QCoro::Task<RawApiResponse> ComicService::getCommentReplies(qint64 commentId, int page)
{
    // Replies come 50 to a page and top-level comments 20, so page numbers of the two lists do not
    // line up.
    return ApiClient::instance().get(eventCommentPath(commentId) + QStringLiteral("/replies"),
                                     {{QStringLiteral("page"), page}, {QStringLiteral("size"), 50}});
}

QCoro::Task<RawApiResponse> ComicService::postEventComment(qint64 eventId, QString content,
                                                           std::optional<qint64> parentId,
                                                           std::optional<qint64> replyToUserId)
{
    // The optional ids are independent of each other. An unset one leaves its key out of the body
    // instead of sending null, while a set one is sent whatever its value, even 0.
    QJsonObject body{{QStringLiteral("content"), content}};
    if (parentId)
        body.insert(QStringLiteral("parent_id"), *parentId);
    if (replyToUserId)
        body.insert(QStringLiteral("reply_to_user_id"), *replyToUserId);
    QCoro::Task<RawApiResponse> request =
        ApiClient::instance().post(eventPath(eventId) + QStringLiteral("/comments"), body);
    return withFallback(std::move(request), QStringLiteral("评论发送失败"));
}

QCoro::Task<RawApiResponse> ComicService::deleteComment(qint64 commentId)
{
    QCoro::Task<RawApiResponse> request = ApiClient::instance().delete_(eventCommentPath(commentId));
    return withFallback(std::move(request), QStringLiteral("删除失败"));
}

QCoro::Task<RawApiResponse> ComicService::likeComment(qint64 commentId)
{
    QCoro::Task<RawApiResponse> request =
        ApiClient::instance().post(eventCommentPath(commentId) + QStringLiteral("/like"));
    return withFallback(std::move(request), QStringLiteral("操作失败"));
}

QCoro::Task<RawApiResponse> ComicService::submitEvent(QJsonObject fields)
{
    // The fields go out as the caller built them; nothing is checked or added here.
    return ApiClient::instance().post(QStringLiteral("/comic/events"), fields);
}

QCoro::Task<RawApiResponse> ComicService::updateEventData(qint64 eventId, QJsonObject fields)
{
    return ApiClient::instance().put(eventPath(eventId), fields);
}
