#pragma once

#include "services/api/communities/community_api_service.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Reading community chat rows: the raw message maps of a community's group
// chat, as the server sends them or as this device builds them while sending.
// Every key is optional and may carry another JSON type than expected; no
// reader throws. Stateless.
class CommunityChatRows {
public:
    CommunityChatRows() = delete;

    // "id" as an integer, or its decimal text parsed.
    static std::optional<qint64> messageId(const QJsonObject &row);
    // "id" as text when present; else "client:" + a non-empty "client_msg_id".
    static std::optional<QString> messageIdentity(const QJsonObject &row);
    // "created_at" read as a server time; the epoch when missing or unreadable.
    static QDateTime messageTime(const QJsonObject &row);
    // An integer, or the decimal text of one (the empty text when absent).
    static std::optional<qint64> parseInt(const QJsonValue &value);
    // The value's text form as the rows compare it: text as is, numbers in
    // decimal, booleans as true/false, anything else empty.
    static QString text(const QJsonValue &value);

    static QString messageType(const QJsonObject &row);
    // A row of this device the server has not confirmed: "status" "sending" (on its way or waiting) or "failed".
    static bool isUnsent(const QJsonObject &row);
    // Whether the server's row is the copy of this device's unsent row. A
    // copy that carries a client id is the copy of that row alone, a failed
    // one included (it was stored after all); only a copy without one falls
    // back to a sending row's sender, words and time: the same words typed
    // on another device come with that device's own id.
    static bool isMatchingOptimistic(const QJsonObject &listed, const QJsonObject &server);
    // The rows to show after a server page: the page plus this device's
    // unconfirmed rows that the page does not contain, by time. For the
    // newest page (`keepNewer`), rows newer than the page's newest one that it
    // does not contain stay too: live rows that arrived while it loaded.
    static QList<QJsonObject> mergeServerMessages(const QList<QJsonObject> &current, const QList<QJsonObject> &server,
                                                  bool keepNewer = false);
    // Ascending by message time; equal times keep their order. This device's
    // unsent rows keep the order they were sent in, below the messages the
    // server placed, except that each stays above its sender's placed
    // messages sent after it: the server's clock never moves them.
    static void sortByTime(QList<QJsonObject> &rows);

    // The one-line preview a reply quotes.
    static QString quotePreviewOf(const QJsonObject &row);
    // The request that sends the row, under its own client id.
    static CommunityApiService::ChatMessage chatMessageOf(const QJsonObject &row);
    // The message map of a send answer: data["message"] when a map, else data itself.
    static std::optional<QJsonObject> extractMessageMap(const QJsonValue &data);
    // The uploaded file's address: text data, or "url", "file_url", "media_url"
    // of the data map or of its "data" map.
    static std::optional<QString> extractUploadUrl(const QJsonValue &data);
    // The map items of a JSON list.
    static QList<QJsonObject> mapsOf(const QJsonValue &list);
    // The member list of an answer: the data itself, or its "members", "items" or "data".
    static QJsonArray memberItems(const QJsonValue &data);
};
