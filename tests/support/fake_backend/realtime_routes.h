#pragma once

#include "support/fake_backend/fake_websocket_hub.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The chat side of the fake real-time server, installed as the hub's frame
// handler: stores and acknowledges every "send_message" (a repeated client
// message id gets its first message id again, as the real server
// deduplicates), keeps a journal of numbered events for each user, answers
// "sync" from the journal of the user signed in on the channel and passes on
// read marks. The acknowledgement carries no time: like the real
// server, it tells the author the stored message's time only through the
// echo, the "new_message" event every participant gets.
class RealtimeRoutes {
public:
    explicit RealtimeRoutes(FakeWebSocketHub &hub);
    ~RealtimeRoutes();
    RealtimeRoutes(const RealtimeRoutes &) = delete;
    RealtimeRoutes &operator=(const RealtimeRoutes &) = delete;

    // Off: sends are recorded and never answered.
    void setAcknowledgesSends(bool acknowledges) { _acknowledgesSends = acknowledges; }
    void setAnswersSync(bool answers) { _answersSync = answers; }
    // On: after its acknowledgement, every message stored is pushed back as a
    // numbered "new_message" event carrying the stored message.
    void setEchoesSends(bool echoes) { _echoesSends = echoes; }
    // The next `count` sends are lost on their way in: neither stored nor
    // acknowledged, so the client's resend is the one the server stores.
    void loseNextSends(int count) { _sendsToLose += count; }
    // From then on every send is refused with this status and error code (the
    // answer says a new attempt may succeed, as a careless server might).
    void refuseSends(int status, const QString &code);
    // The next `count` echoes are numbered and kept for syncs but lost on their way out.
    void loseNextEchoes(int count) { _echoesToLose += count; }
    // A sync is answered with at most this many frames, fewer than the client
    // asks for when smaller ("has_more" then says more wait); 0: as many as asked.
    void setSyncPageSize(int frames) { _syncPageSize = frames; }
    // The next `count` events numbered are sent but not kept, as by a server
    // whose history lost them: no sync answer carries them.
    void keepNextEventsOutOfSyncs(int count) { _eventsOutOfSyncs += count; }
    // Who the stored messages are from: the channel's signed-in user (1 unless set).
    void setAuthor(qint64 userId) { _authorId = userId; }
    // From then on, each "auth" frame makes the user its token names the author of what follows.
    void setAuthorOfToken(std::function<qint64(const QString &token)> userOf) { _authorOfToken = std::move(userOf); }
    // The time the server stores messages at, in epoch ms (the wall clock unless set).
    void setServerClock(std::function<qint64()> nowMs) { _nowMs = std::move(nowMs); }
    qint64 nowMs() const;
    // Ids follow the order the server stores in, whoever the message is from.
    qint64 nextMessageId() { return _nextMessageId++; }
    // Told of every send stored for the first time (the payload's fields with
    // "id", "sender_id" and "created_at"), before its acknowledgement goes out
    // (it may push events).
    using Accepted = std::function<void(const QJsonObject &stored)>;
    void setOnAccepted(Accepted accepted) { _onAccepted = std::move(accepted); }
    // Told of every conversation the user marks read over the channel (a
    // "send_event" frame with the event "conversation_read").
    using ConversationRead = std::function<void(qint64 conversationId)>;
    void setOnConversationRead(ConversationRead read) { _onConversationRead = std::move(read); }

    // Numbers the event in the signed-in user's journal, keeps it for later
    // syncs and sends it as a "message" frame.
    qint64 push(const QJsonObject &payload);
    // Numbers and keeps the event without sending it: only a sync will carry it.
    qint64 record(const QJsonObject &payload);
    // Numbers the event in `userId`'s journal; it is sent only while that user is the one signed in.
    qint64 pushTo(qint64 userId, const QJsonObject &payload);
    // Numbers and keeps the event in `userId`'s journal without sending it.
    qint64 recordFor(qint64 userId, const QJsonObject &payload);
    // The event numbered `seq` in the signed-in user's journal.
    QJsonObject messageFrame(qint64 seq) const;
    qint64 lastSeq() const { return lastSeqOf(_authorId); }
    qint64 lastSeqOf(qint64 userId) const { return _journals.value(userId).size(); }
    // The user the channel signed in last (the author of what is stored).
    qint64 signedInUser() const { return _authorId; }

    // Client message ids in the order they were first received.
    const QStringList &acceptedClientMsgIds() const { return _acceptedOrder; }
    int sendFramesReceived() const { return _sendFrames; }

private:
    QStringList answer(const QString &frame);
    QStringList store(const QJsonObject &payload);
    static QString ackFor(const QString &clientMsgId, qint64 messageId);
    QString refusalFor(const QString &clientMsgId) const;
    QString syncResult(const QJsonObject &payload) const;
    static QJsonObject frameOf(const QList<QJsonObject> &journal, qint64 seq);

    FakeWebSocketHub &_hub;
    bool _acknowledgesSends = true;
    bool _answersSync = true;
    bool _echoesSends = false;
    int _sendsToLose = 0;
    std::optional<std::pair<int, QString>> _refusal; // status and code
    int _echoesToLose = 0;
    qint64 _authorId = 1;
    std::function<qint64(const QString &)> _authorOfToken;
    std::function<qint64()> _nowMs;
    qint64 _nextMessageId = 5000;
    Accepted _onAccepted;
    ConversationRead _onConversationRead;
    int _syncPageSize = 0;
    int _eventsOutOfSyncs = 0;
    QHash<qint64, QList<QJsonObject>> _journals;  // per user: event n has seq n + 1
    QHash<qint64, QSet<qint64>> _lostFromHistory; // per user
    QHash<QString, qint64> _messageIds;
    QStringList _acceptedOrder;
    int _sendFrames = 0;
};
