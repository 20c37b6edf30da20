#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class FakeBackend;
struct RecordedRequest;

// The group chats of the demo communities, kept in memory: community 1
// (conversation 60) with a long Chinese history, pictures from the backend's
// storage, a shared post, a quoted reply and a system notice; community 2
// (conversation 70) with a short one. Answers the newest page, older pages,
// the window around a message, sending
// and recalling. Every accepted message is handed to the push hook, which a
// test or the demo connects to the real-time channel.
class DemoCommunityChat {
public:
    using UserJson = std::function<QJsonObject(qint64 userId)>;
    // The new_message event of an accepted message.
    using Push = std::function<void(const QJsonObject &event)>;
    // Who sent a request; the demo user unless told otherwise.
    using Sender = std::function<qint64(const RecordedRequest &request)>;

    static std::shared_ptr<DemoCommunityChat> install(FakeBackend &backend, qint64 demoUserId, UserJson userJson);
    // The newest message of community 1's or 2's chat before anyone writes there; the conversation
    // list shows the same one.
    static QJsonObject newestAtStart(qint64 communityId);

    // The routes that take the messages sent to the two chats ("POST /communities/N/chat/messages").
    static QStringList sendPaths();

    void setPush(Push push) { _push = std::move(push); }
    void setSender(Sender sender) { _sender = std::move(sender); }
    const QList<QJsonObject> &messages(qint64 communityId) { return _chats[communityId].messages; }
    // The newest message of the chat on that conversation; empty for none.
    QJsonObject newestOnConversation(qint64 conversationId) const;

private:
    struct Chat {
        qint64 conversationId = 0;
        QList<QJsonObject> messages; // oldest first
    };

    DemoCommunityChat(qint64 me, UserJson userJson, const QString &origin);
    static QString sendPath(qint64 communityId);
    static void route(FakeBackend &backend, const std::shared_ptr<DemoCommunityChat> &chat, qint64 communityId);
    QJsonObject page(qint64 communityId, const RecordedRequest &request);
    QJsonObject around(qint64 communityId, qint64 targetId);
    QJsonObject send(qint64 communityId, const RecordedRequest &request);
    QJsonObject recall(qint64 communityId, qint64 messageId, const RecordedRequest &request);
    QJsonObject withSender(QJsonObject row) const;

    qint64 _me;
    UserJson _userJson;
    std::map<qint64, Chat> _chats;
    qint64 _nextId = 90000;
    Push _push;
    Sender _sender;
};
