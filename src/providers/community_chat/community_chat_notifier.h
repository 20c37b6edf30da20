#pragma once

#include "models/user.h"
#include "platform/async/clock.h"
#include "platform/providers/provider.h"
#include "platform/providers/provider_subscription.h"
#include "platform/providers/state_notifier.h"
#include "providers/community_chat/community_chat_outgoing.h"
#include "providers/community_chat/community_chat_state.h"
#include "providers/messages/local_message_ids.h"
#include "services/api/api_response.h"
#include "services/api/communities/community_api_service.h"
#include "services/api/presigned_upload.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;
class WebSocketService;

// The group chat of one community, for its chat screen. Opens from the cached
// rows, then the newest server page merged with this device's unsent rows;
// pages into older history, jumps to a quoted message and pages from that
// window down to the newest again; joins the conversation's room and asks
// its members again after every reconnection, marks it read and applies its
// live messages (only to a list that reaches the newest) and the members'
// presence; sends text and media through the REST API with a local row shown
// at once, each in line under its own client id (a send without an answer
// waits and goes again by itself), resends refused rows and recalls. The row
// list is mirrored into the community's and the conversation's "recent"
// caches (best effort) except while it shows a jump's window. User-facing
// failures are announced on notice().
//
// UI thread only. After every wait each step checks that the notifier is
// still mounted; the chat screen disposes it when it closes. Tied to an
// account (endWithAccountOf), it also ends with that account's session, and
// a step still running then sends, caches and previews nothing more.
class CommunityChatNotifier final : public StateNotifier<CommunityChatState> {
    Q_OBJECT

public:
    struct Services {
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId, std::optional<qint64> beforeId)> getChat;
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId, qint64 targetId)> getMessagesAround;
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId)> getMembers;
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId, CommunityApiService::ChatMessage message)>
            sendMessage;
        std::function<QCoro::Task<RawApiResponse>(qint64 communityId, qint64 messageId)> recallMessage;
        std::function<QCoro::Task<RawApiResponse>(qint64 conversationId)> markRead;
        WebSocketService *webSocket = nullptr; // required
        DataLayer *dataLayer = nullptr;        // required
        std::function<std::optional<User>()> currentUser;
        std::function<void()> playSendSound;
        // The conversation list's preview of the community conversation
        // (without a conversation id: a reload of the list).
        std::function<void(std::optional<qint64> conversationId, const QString &text, const QString &type)> syncPreview;
        std::function<void(qint64 conversationId)> clearUnread;
        Clock *clock = &Clock::system();
    };
    using Upload = std::function<QCoro::Task<UploadResponse>()>;

    static constexpr int loadingPlaceholderRows = 5;

    CommunityChatNotifier(qint64 communityId, Services services);
    ~CommunityChatNotifier() override;

    // Subscribes to the channel and starts the first loads of rows and members.
    void open();
    // Whether the chat's page is its window's top page: only then does its
    // conversation count as open (true until told otherwise).
    void setOnScreen(bool onScreen);
    // Ends the chat when the account signed in now is no longer (sign-out,
    // expiry, another account's sign-in): its rows belong to that account.
    void endWithAccountOf(ProviderContainer &container);
    // Follows the channel's messages, presence and reconnections.
    void subscribe();
    QCoro::Task<> loadMessages();
    // True when rows were put in front of the list.
    QCoro::Task<bool> loadMoreHistory();
    // True when the message is listed (and highlighted) afterwards.
    QCoro::Task<bool> jumpToMessage(qint64 messageId);
    // The page after the newest row of a jump's window; true when rows were added below.
    QCoro::Task<bool> loadNewer();
    // Leaves a jump's window for the newest page.
    QCoro::Task<> returnToNewest();
    void clearHighlight();
    QCoro::Task<> loadMembersForHeader();
    // The first members; an unreadable or refused answer gives none. Throws what the request throws.
    QCoro::Task<QList<CommunityMember>> fetchMembers();
    // Loads the members when none are known. Throws what the request throws.
    QCoro::Task<> ensureMembersLoaded();

    // False, doing nothing, for blank text or once the account has ended.
    bool sendText(const QString &text, const QList<qint64> &mentionUserIds,
                  const std::optional<QJsonObject> &replyTarget);
    QCoro::Task<> sendMedia(QString messageType, Upload upload);
    // Puts a refused row in line again under its own client id. Takes its
    // own copy: the row handed in may be the view's.
    void retryMessage(QJsonObject row);
    QCoro::Task<> recallMessage(qint64 messageId, bool isMine);

    // Channel events, public for the screen's tests.
    void appendRealtimeMessage(const QJsonObject &event);
    void applyCommunityPresence(const QJsonObject &payload);

    void dispose() override;
    // The owner lets go: the notifier deletes itself once no step of it runs.
    void releaseWhenIdle();

    qint64 communityId() const { return _communityId; }
    std::optional<qint64> currentUserId() const;
    QJsonObject buildOptimisticMessage(const QString &clientMsgId, const QString &content, const QString &messageType,
                                       const std::optional<QString> &mediaUrl, const QList<qint64> &mentionUserIds,
                                       std::optional<qint64> quoteMessageId,
                                       const std::optional<QString> &quotePreview);
    // "community_" + community id + "_" + a creation time in epoch microseconds, unique per notifier.
    QString newClientMsgId(qint64 localId) const;

Q_SIGNALS:
    // A failure or confirmation to show in a snack bar.
    void notice(const QString &text);

private:
    // Keeps a released notifier alive until the last of its running steps ends.
    struct Busy {
        explicit Busy(CommunityChatNotifier *notifier) : owner(notifier) { ++notifier->_running; }
        ~Busy()
        {
            if (owner && --owner->_running == 0 && owner->_released)
                owner->deleteLater();
        }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

        QPointer<CommunityChatNotifier> owner;
    };

    QCoro::Task<> loadCachedMessages();
    void learnConversation(const QJsonValue &conversation);
    QCoro::Task<> _markConversationRead();
    void replaceOptimisticOrAppend(const QJsonObject &row, std::optional<qint64> optimisticId = std::nullopt);
    // The server stored the local row's message: its copy takes the row's place.
    void acceptSent(const QJsonObject &localRow, const QJsonValue &data);
    void markOptimisticFailed(const QJsonValue &id, const std::optional<QString> &failureMessage = std::nullopt,
                              bool retryable = true);
    QCoro::Task<> writeMessagesCache();
    // The account's own record of the rows this device sent and the server
    // has not confirmed: what a later opening, after a sign-out or a quit
    // too, shows as failed. Nothing is recorded once the account has ended.
    void keepUnsent(const QJsonObject &row);
    void forgetUnsent(const QStringList &clientMsgIds);
    // The server holds these unsent rows' messages: none is kept for a later
    // opening, and the send line waits on none of them any longer.
    void confirmed(const QStringList &clientMsgIds);
    QCoro::Task<> writeToCache(QString key, QJsonValue value);
    void endSession();
    void setMessages(QList<QJsonObject> messages);
    void setSending(bool sending);
    void syncPreview(const QString &text, const QString &type);
    void announce(const QString &text);
    // Shows the new row, keeps it for a later opening and puts it in line.
    void putInLine(const QJsonObject &row);
    // Every row waiting to go out, in line in the order they were sent.
    void queueWaitingRows();
    QCoro::Task<CommunityChatOutgoing::Outcome> sendWaiting(QString clientMsgId);
    std::optional<QJsonObject> waitingRow(const QString &clientMsgId) const;
    // The send is over without the server storing it: the row is shown failed
    // with the reason, and kept for a later opening while it can be tried again.
    void showFailed(const QJsonObject &row, const QString &text, bool retryable);
    void onConnectionChanged(bool connected);
    std::pair<QJsonObject, QString> newLocalRow(const QString &content, const QString &type,
                                                const std::optional<QString> &mediaUrl, const QList<qint64> &mentionIds,
                                                std::optional<qint64> quoteId,
                                                const std::optional<QString> &quotePreview);

    qint64 _communityId;
    Services _services;
    LocalMessageIds _localIds;
    CommunityChatOutgoing *_outgoing;
    QList<QMetaObject::Connection> _subscriptions;
    bool _showsWindow = false; // the rows are a jump's window, not the newest page
    ProviderSubscription _accountEnd;
    bool _accountEnded = false; // its account's session is over
    int _running = 0;           // coroutines under way
    bool _released = false;     // delete once none is
    bool _onScreen = true;
};

// Where the chat loads from and sends to; tests override it.
extern const Provider<CommunityChatNotifier::Services> communityChatServicesProvider;
