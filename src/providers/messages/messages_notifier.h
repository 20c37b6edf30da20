#pragma once

#include "platform/async/clock.h"
#include "platform/providers/provider.h"
#include "platform/providers/provider_family.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/messages/cached_message_pages.h"
#include "providers/messages/cached_message_payload.h"
#include "providers/messages/local_message_ids.h"
#include "providers/messages/messages_state.h"
#include "services/api/api_response.h"
#include "services/api/presigned_upload.h"
#include "services/chat/chat_send_failure.h"
#include "services/realtime/shared_operation.h"
#include "utils/picture_fit.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class ChatSendQueue;
class DataLayer;
class WebSocketService;

// The messages of one private conversation, newest first, for its chat room.
// Fills them from the prefetched page, the local database and the server's
// first page (each step failing on its own), catches up with newer messages,
// pages into older history and jumps to a quoted message; applies the
// channel's events for the conversation; and carries the user's own actions:
// sending (text, shares, quotes, pictures and videos after an upload),
// acknowledgements and failures, retry, recall, typing, the read mark and the
// other user's presence. Every change of the list is mirrored into the
// database and the cached recent page (both best effort, never shown as an
// error); showing more of what the cache already holds writes nothing back.
// A long cached page is shown from its newest page down, a page per
// loadMore, so opening a large history reads only what the first screen
// needs. Kept after its chat room closes, still applying events.
//
// UI thread only. Every asynchronous step checks afterwards that the notifier
// is still mounted; presence answers are also checked against a generation.
class MessagesNotifier final : public StateNotifier<MessagesState> {
    Q_OBJECT

public:
    // What the conversation loads from, sends through and stores into.
    struct Services {
        std::function<QCoro::Task<RawApiResponse>(qint64 conversationId, int page)> getMessages;
        std::function<QCoro::Task<RawApiResponse>(qint64 conversationId, qint64 afterId)> getMessagesAfter;
        std::function<QCoro::Task<RawApiResponse>(qint64 conversationId, qint64 targetId)> getMessagesAround;
        std::function<QCoro::Task<RawApiResponse>(qint64 userId)> getUserStatus;
        std::function<QCoro::Task<UploadResponse>(QString path, QByteArray bytes, QString fileName,
                                                  UploadProgress progress)>
            uploadBytes;
        WebSocketService *webSocket = nullptr; // required
        DataLayer *dataLayer = nullptr;        // required
        // The "current_user_id" preference; absent when it cannot be read.
        std::function<std::optional<QString>()> currentUserId;
        // Who is signed in now (absent: no one); the send queue hands off only
        // that user's messages. Without it, every message is handed off.
        std::function<std::optional<qint64>()> signedInUserId;
        // Withdraws a deleted message's unacknowledged send from the channel's outbox.
        std::function<QCoro::Task<>(QString clientMsgId)> withdrawSend;
        std::function<void()> playSendSound;
        // Whether the conversation's chat room is open: it joins again after every reconnect.
        std::function<bool(qint64 conversationId)> isConversationOpen;
        // Whether it is open in the active window with its newest messages in
        // view: what arrives then is marked read.
        std::function<bool(qint64 conversationId)> isConversationSeen;
        Clock *clock = &Clock::system();
    };
    // The conversation list hears of every message the user sends.
    using OnMessageSent = std::function<void(qint64 conversationId, const QString &content, const QString &messageType,
                                             const QDateTime &time)>;

    struct SendOptions {
        std::optional<QString> mediaUrl{};
        QString messageType = QStringLiteral("text");
        std::optional<qint64> quoteMessageId{};
        std::optional<QString> quotePreview{};
        std::optional<qint64> relatedId{};
    };

    static constexpr int pageSize = 50;
    static constexpr std::chrono::milliseconds stopTypingDelay{2000};
    static constexpr std::chrono::milliseconds readMarkDelay{1000};
    static const QString uploadFailedText;      // "上传失败，请重试"
    static const QString uploadInterruptedText; // an upload the end of the last run cut off
    static const QString unreadableFileText;    // "无法读取该文件"
    // The share of an upload shown while the server has not answered it: the last bytes handed to
    // the network are not the end of the upload, and 100 % shows only once it is done.
    static constexpr double unansweredUploadShare = 0.99;

    MessagesNotifier(qint64 conversationId, OnMessageSent onMessageSent, Services services);
    ~MessagesNotifier() override;

    // Each opening of the chat room: joins, marks read, follows the other
    // user's presence; loads the first time, only catches up afterwards.
    void init(qint64 currentUserId, std::optional<qint64> otherUserId);
    // At start, before (or without) the chat room opening: the conversation's
    // messages typed in an earlier run and never sent go out now.
    QCoro::Task<> resumeUnsent(qint64 currentUserId);
    QCoro::Task<> loadMore();
    QCoro::Task<> syncIncremental();
    // Tells the server over the channel that the chat is read, once for a
    // burst: the calls of `readMarkDelay` make one mark, sent at its end
    // (nothing while the channel is down).
    void markRead();
    // Marks the chat read when a message of the other user arrived while the
    // newest messages were out of view.
    void markReadIfOwed();
    // True when the message is shown (and highlighted) afterwards.
    QCoro::Task<bool> jumpToMessage(qint64 messageId);
    void clearHighlight();
    // The list is a jump's window in the middle of the history.
    bool showsJumpWindow() const { return _suppressCacheSync; }
    // Leaves a jump's window for the newest messages.
    QCoro::Task<> showNewest();

    void sendMessage(const QString &text);
    void sendMessage(const QString &text, const SendOptions &options);
    // Makes a picked picture or video ready to upload (reads it, turns it upright, reduces it):
    // its bytes and the file name they go under.
    using MediaPreparation = std::function<QCoro::Task<NamedPicture>()>;
    // The message shows at once, uploading; `prepare` then makes its file ready and it uploads on
    // its own. A file that cannot be made ready fails on its own message with unreadableFileText
    // (not retryable: there is nothing to upload again); bytes that are no picture
    // (UnreadablePictureError) take their message away with them.
    QCoro::Task<> sendImageMessage(MediaPreparation prepare);
    QCoro::Task<> sendVideoMessage(MediaPreparation prepare);
    void retryFailedMessage(qint64 id);
    QCoro::Task<> retryImageUpload(qint64 id);
    void removeMessage(qint64 id);
    void recallMessage(qint64 id);
    void sendTyping();
    QCoro::Task<> refreshOtherUserStatus(qint64 userId);

    void dispose() override;

    qint64 conversationId() const { return _conversationId; }

    // A new client message id (a version 4 UUID without braces).
    static QString newClientMsgId();

private:
    struct MediaKind;
    struct FailureFields {
        std::optional<QString> code{};
        std::optional<QString> message{};
        std::optional<bool> retryable = true;
    };

    // Loading (messages_notifier.cpp).
    void subscribe();
    QCoro::Task<> _loadMessages();
    QCoro::Task<> probeCaches();
    QCoro::Task<> showPrefetchedPage();
    QCoro::Task<> showDatabaseRows();
    // The user's stored messages of this conversation that were still on
    // their way out: shown, and handed to the queue again under their own
    // client message ids; an interrupted upload becomes a failed message.
    QCoro::Task<> resumeUnsentRows();
    // A reopened chat: the server's first page joins the list, then newer messages.
    QCoro::Task<> refreshFromServer();
    QCoro::Task<> leaveJumpWindow();
    void ensureSendQueue();
    QCoro::Task<> showServerPage(bool forceRefresh);
    QCoro::Task<QJsonValue> fetchFirstPage();
    void _syncL1();
    void writeRecentPage();
    void setMessages(QList<Message> messages, MessagesState::Changes changes = {});
    // The list merged with `incoming`; the stored rows of local copies the
    // server's copies replaced are deleted.
    QList<Message> mergedWith(const QList<Message> &incoming);
    // Shows the next page of the long cached page held back at the start.
    void showNextCachedPage();
    // The newest page of a cached page, the rest kept for loadMore.
    QList<Message> firstCachedPage(const CachedMessagePayload::Payload &payload);
    bool hasMoreAfterCachedPage(bool payloadHasMore) const;

    // Channel events (messages_notifier.cpp).
    void _onWsMessage(const QJsonObject &event);
    void _handleNewMessage(const Message &message);
    void _markPeerReadMessages();
    void _handleMessageRecalled(const QJsonObject &event);
    void _onWsTyping(const QJsonObject &event);
    void onConnectionChanged(bool connected);

    // The user's actions and their outcomes (messages_notifier_sending.cpp).
    QCoro::Task<> sendMedia(const MediaKind &kind, MediaPreparation prepare);
    // The uploading message of a file not yet ready; its local id.
    qint64 showUploading(const MediaKind &kind);
    void keepBytes(qint64 localId, const QByteArray &bytes);
    QCoro::Task<> uploadAndSend(const MediaKind &kind, qint64 localId, QByteArray bytes, QString fileName,
                                QString exceptionLog);
    UploadProgress progressFor(qint64 localId);
    void _markUploadFailed(qint64 localId, const QByteArray &bytes, const FailureFields &failure);
    void _onQueueAck(qint64 localId, const Message &message);
    void _onQueueFailed(qint64 localId, const ChatSendFailure &failure);
    QCoro::Task<> failUnlessStored(qint64 localId, ChatSendFailure failure);
    // Shows the message as failed unless it was sent meanwhile or is gone.
    void markFailed(qint64 localId, const ChatSendFailure &failure);
    void _onAckMessageId(const QJsonObject &ack);
    void _onSendError(const ChatSendFailure &failure);
    void _replacePresenceSubscriptions();
    void sendReadMark();
    QCoro::Task<> _performStatusRefresh(qint64 userId, quint64 generation);
    void enqueue(const Message &message);
    void cancelSending(const Message &message);

    // Small shared steps.
    int indexOf(qint64 id) const;
    void replaceAt(int index, const Message &message, MessagesState::Changes changes = {});
    void persist(const Message &message);
    void persist(const QList<Message> &messages);
    void deleteRow(qint64 id);
    // The sent message's row replaces its local one in one step.
    void storeInPlaceOf(qint64 localId, const Message &message);
    qint64 nextLocalId();
    QDateTime now() const;

    const qint64 _conversationId;
    Services _services;
    OnMessageSent _onMessageSent;
    std::unique_ptr<ChatSendQueue> _sendQueue;
    QList<QMetaObject::Connection> _subscriptions;         // made at construction
    QList<QMetaObject::Connection> _presenceSubscriptions; // replaced by every init
    SharedOperation _statusRefresh;
    std::optional<qint64> _statusRefreshUserId;
    quint64 _presenceGeneration = 0;
    TimerHandle _typingTimer;
    TimerHandle _readMarkTimer;
    bool _readMarkOwed = false;
    std::optional<qint64> _currentUserId;
    std::optional<qint64> _otherUserId;
    bool _initialized = false;
    // After a jump the list is a window in the middle of the history: the
    // cached recent page must not become that window. Ends with the window,
    // when the chat is opened again or the channel comes back.
    bool _suppressCacheSync = false;
    bool _cacheSyncScheduled = false;
    // The older messages of a long cached page, shown a page at a time before the database is asked; and
    // whether that page said older history follows it.
    CachedMessagePages _cachedOlder;
    bool _cachedOlderHasMore = false;

    // Local ids are row ids of the one database: unique across conversations.
    static inline LocalMessageIds _localIds;
    // The client message ids of messages the user deleted while they were on
    // their way out: their late acknowledgement or echo shows nothing.
    QSet<QString> _removedClientMsgIds;
    // Creation ms, "-", 5 and "-", 4 random lower-case hexadecimal digits.
    static QString _generateRequestId(qint64 nowMs);
    // The uploaded file's address: "url", "image_url" or "media_url" of an object, else the value's text.
    static std::optional<QString> _extractUrl(const QJsonValue &data);
    // One message per id (a later copy replaces an earlier one), newest first;
    // the server's copy of an own message replaces its local copy (same
    // client message id), and a local copy never replaces the server's.
    static QList<Message> _mergeMessagesLatestFirst(const QList<Message> &existing, const QList<Message> &incoming);
    friend class MessagesNotifierTestAccess;
};

// The run's services: the chat service, the API client's uploads, the
// real-time service, the data layer and the preferences of the container.
extern const Provider<MessagesNotifier::Services> messagesServicesProvider;

// One notifier per private conversation, kept (not auto-disposed) so that a
// closed chat room's conversation goes on following its events.
extern const ProviderFamily<StateNotifierProvider<MessagesNotifier>, qint64> messagesProvider;
