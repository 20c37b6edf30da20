#pragma once

#include "platform/async/clock.h"
#include "services/api/api_response.h"
#include "services/realtime/shared_operation.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;

// Warms a conversation's message caches just before its chat screen opens,
// so the screen can show the latest messages at once. Callers start a
// prefetch and never wait for it; one prefetch per conversation runs at a
// time and later callers share it. Every prefetch completes normally: a
// failure, a 12-second time-out, an answer without messages or an answer
// that arrives after the access token changed writes nothing. UI thread only.
class ChatPrefetchService {
public:
    // The server requests; the default ones go through the run's chat and community services.
    struct Requests {
        std::function<QCoro::Task<RawApiResponse>(qint64 conversationId)> firstMessagesPage;
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId)> communityChat;
        std::function<std::optional<QString>()> accessToken;
    };

    static constexpr std::chrono::seconds requestLimit{12};
    static constexpr int fullPage = 50;

    static Requests serverRequests();

    explicit ChatPrefetchService(DataLayer &dataLayer, Clock &clock = Clock::system(),
                                 Requests requests = serverRequests());

    static ChatPrefetchService &instance();

    QCoro::Task<> prefetchPrivateConversation(qint64 conversationId);
    QCoro::Task<> prefetchCommunityChat(qint64 communityId);

private:
    QCoro::Task<> _prefetch(QString key, std::function<QCoro::Task<>()> action);
    QCoro::Task<> privateAction(qint64 conversationId);
    QCoro::Task<> communityAction(qint64 communityId);
    QCoro::Task<std::optional<QJsonValue>> ask(QCoro::Task<RawApiResponse> request, QString what);

    DataLayer &_dataLayer;
    Clock &_clock;
    Requests _requests;
    QHash<QString, SharedOperation> _inFlight;
    // The answer's message objects sorted by "created_at" (newest first or oldest first).
    static QJsonArray _extractMessages(const QJsonValue &data, bool newestFirst);
    // Whether older messages remain, from the answer's flags or else from a full page.
    static bool _extractHasMore(const QJsonValue &data, int count);
    friend class ChatPrefetchServiceTestAccess;
};
