#pragma once

#include "models/comic_city.h"
#include "models/comic_event.h"
#include "models/comic_events_page.h"
#include "services/api/api_response.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <qcorotask.h>

// The "/comic" endpoints (camelCase JSON). Reads come back as typed records;
// failed reads and most writes carry the server's message or a fixed Chinese
// fallback. Holds nothing: create one wherever it is needed. A record of the
// wrong JSON kind makes the call throw the reader's JsonTypeError, and a
// cancelled request throws RequestCancelledException.
class ComicService {
public:
    QCoro::Task<ApiResponse<ComicEventsPage>> getEvents(int pageSize, QString city = {}, int page = 1);
    QCoro::Task<ApiResponse<ComicEventsPage>> getMyFollowed(int page = 1, int pageSize = 10);
    QCoro::Task<ApiResponse<ComicEventsPage>> getMyEvents(int page);
    QCoro::Task<ApiResponse<ComicEvent>> getEventDetail(qint64 eventId);
    QCoro::Task<ApiResponse<QList<ComicCity>>> getCities();
    // One POST that follows or unfollows; the data is the server's as it came.
    QCoro::Task<ApiResponse<QJsonObject>> toggleFollow(qint64 eventId);

    QCoro::Task<RawApiResponse> getEventComments(qint64 eventId, int page);
    QCoro::Task<RawApiResponse> getCommentReplies(qint64 commentId, int page = 1);
    QCoro::Task<RawApiResponse> postEventComment(qint64 eventId, QString content, std::optional<qint64> parentId,
                                                 std::optional<qint64> replyToUserId);
    QCoro::Task<RawApiResponse> deleteComment(qint64 commentId);
    // Toggles the like; there is no separate unlike.
    QCoro::Task<RawApiResponse> likeComment(qint64 commentId);
    QCoro::Task<RawApiResponse> submitEvent(QJsonObject fields);
    QCoro::Task<RawApiResponse> updateEventData(qint64 eventId, QJsonObject fields);
};
