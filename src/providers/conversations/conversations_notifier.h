#pragma once

#include "platform/async/clock.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/conversations/conversations_state.h"
#include "providers/conversations/last_seen_conversation_list.h"
#include "services/api/api_response.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;
class LocalDbService;
class WebSocketService;

// The signed-in user's conversation list (direct and community chats) for
// the messages tab and the unread badge. Starts from the cached list, then
// the server's first page, and afterwards applies real-time events to the
// list in memory instead of reloading it, mirroring each change into the
// local database. UI thread only. A failed load keeps the shown list and sets
// the error; overlapping loads are numbered and only the newest may set the
// list. Database and cache writes are best effort.
class ConversationsNotifier final : public StateNotifier<ConversationsState> {
    Q_OBJECT

public:
    // What the list loads from and follows. An empty part does nothing: the
    // default services of a container without the run's wiring load nothing.
    struct Services {
        std::function<QCoro::Task<RawApiResponse>()> getConversations;
        // Drops an answer of getConversations kept from before a change the
        // list took in memory, so that the next load does not undo it.
        std::function<void()> forgetServerList;
        WebSocketService *webSocket = nullptr;
        DataLayer *dataLayer = nullptr;
        LocalDbService *localDb = nullptr;
        // The "current_user_id" preference (decimal text), absent when nobody is signed in.
        std::function<std::optional<QString>()> currentUserId;
        std::function<bool(qint64 conversationId)> isConversationOpen;
        Clock *clock = &Clock::system();
    };

    static const QString listKey;     // "conv:full:list"
    static const QString listPattern; // "conv:*:list"
    static constexpr int seenIdLimit = 1000;
    static constexpr int seenIdsDropped = 500;
    static constexpr int previewLength = 30;

    explicit ConversationsNotifier(Services services);

    // The user the services' "current_user_id" names, absent when nobody is signed in.
    static std::optional<qint64> signedInUserId(const Services &services);

    // The signed-in user, read from the preferences at construction.
    const std::optional<qint64> &currentUserId() const { return _currentUserId; }

    // Reloads the first page; completes when the state has been updated.
    QCoro::Task<> loadConversations();
    void clearConversationUnread(qint64 conversationId);
    // The list already shows the message of a "new_message" event, or a
    // later one of its conversation: the message is no news.
    bool showsMessage(const QJsonObject &event) const;
    void onMessageSent(qint64 conversationId, const QString &content, const QString &messageType,
                       const QDateTime &time);
    void upsertCommunityConversationPreview(qint64 conversationId, const QString &content, const QString &messageType);
    // The ids of the removed direct conversations, in list order.
    QCoro::Task<QList<qint64>> removeDirectConversationsWithUser(qint64 userId);
    // The users the signed-in user blocked: their direct conversations leave
    // the list now and stay out of every list loaded later, whatever the
    // server, the cache or the database still hold.
    void hideConversationsWith(QSet<qint64> userIds);

    void dispose() override;

private:
    QCoro::Task<> _loadData();
    // The list as last seen, else the database's rows.
    QCoro::Task<QList<Conversation>> storedConversations();
    void keepShownList();
    static QCoro::Task<> loadThenRelease(QPointer<ConversationsNotifier> self);
    void applyLoaded(const QJsonValue &data);
    QCoro::Task<> storeLoaded(QList<Conversation> conversations, QJsonArray raw);
    QCoro::Task<> _warmRecentMessageCaches(QList<Conversation> conversations);
    void subscribe();
    void reset();

    void _onWsMessage(const QJsonObject &event);
    void _handleIncrementalNewMessage(const QJsonObject &event);
    void _handleFriendAcceptedChat(const QJsonObject &event);
    void _handleMessageRecalledConv(const QJsonObject &event);
    void _onSessionList(const QList<QJsonObject> &sessions);
    void setOnline(const QJsonValue &userId, bool online);
    void onDataChange(const QString &key);

    // The list without the direct conversations of hidden users.
    QList<Conversation> shown(QList<Conversation> conversations) const;
    bool rememberMessageId(qint64 id); // false when it was seen already
    // The list's last message of the conversation is this one or a later one on the server.
    static bool isListed(const Conversation &conversation, const Message &message);
    int indexOf(qint64 conversationId) const;
    void moveToTop(int index, Conversation changed);
    QDateTime nowBeijing() const;
    void startLoad();
    // Database and cache steps run detached: their failures are logged, never shown.
    void detach(QCoro::Task<> task, const QString &what);
    void invalidateList();
    // Writes the list to the cache unless the server's list changed since
    // `changes` was read: that change dropped the cached list, and a write
    // landing after the drop would keep the older list (an unread badge
    // already cleared, a message missing) for the cache's lifetime.
    QCoro::Task<> cacheList(QJsonArray list, quint64 changes);
    // The server's list has changed since its last answer (a read, a message
    // come, sent or recalled, a new chat): the next load asks it again.
    void serverListChanged();

    Services _services;
    LastSeenConversationList _lastSeen;
    std::deque<qint64> _seenOrder;
    QSet<qint64> _seenMessageIds;
    QList<QMetaObject::Connection> _subscriptions;
    bool _loadingData = false;
    std::optional<qint64> _currentUserId;
    QSet<qint64> _hiddenUserIds;
    quint64 _loadGeneration = 0;    // raised by every load and by the reset at sign-out
    quint64 _serverListChanges = 0; // raised by every change the server's list takes meanwhile
    // The last-message text of the database row: a label for media kinds,
    // else the content cut to 30 characters (never inside a character) and "...".
    static QString _formatPreview(const QString &content, const QString &messageType);
    friend class ConversationsNotifierTestAccess;
};

// The run's wiring: start-up overrides it with the chat service, the
// real-time service, the data layer and the preferences. Without the
// override the list loads nothing and follows nothing.
extern const Provider<ConversationsNotifier::Services> conversationsServicesProvider;

extern const StateNotifierProvider<ConversationsNotifier> conversationsProvider;
