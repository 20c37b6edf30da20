/*
 * Keeps the message list of one conversation in step with the cached recent page, the database
 * rows, the server and the websocket. init loads once and later only refreshes; what each source
 * brings is merged newest first by message id and client message id. Changes flow back to the
 * database and, through a queued write, to the cached page. A jump to a distant message replaces
 * the list with a window and stops that cache write until the window is left. The notifier may go
 * away while a coroutine waits, so a weak pointer is tested before work goes on.
 */
#include "providers/messages/messages_notifier.h"

#include "providers/auth/account_scope.h"
#include "realtime/database/app_database.h"

#include "platform/async/task_helpers.h"
#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "providers/chat_room_state.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/cached_message_payload.h"
#include "providers/messages/message_order.h"
#include "providers/preferences_provider.h"
#include "services/api/api_client.h"
#include "services/api/auth/stored_session.h"
#include "services/api/chat/chat_service.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/chat/chat_send_queue.h"
#include "services/chat/send_sound.h"
#include "services/realtime/websocket_service.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

using CachedMessagePayload::decoded;
using CachedMessagePayload::messagesFrom;

namespace {

const QString tag = QStringLiteral("Messages");
const QString chatTag = QStringLiteral("Chat");

// Serves as the fetch of reads that must stay within the cache: it completes with null and asks no
// server, and the readers below take null as a miss.
QCoro::Task<QJsonValue> cacheOnly()
{
    co_return QJsonValue();
}

// The server has no such conversation for the user: it is not there, or not theirs.
bool refusesConversation(const RawApiResponse &response)
{
    if (response.success)
        return false;
    return response.statusCode == 404 || response.statusCode == 403
           || response.code == QStringLiteral("CONVERSATION_NOT_FOUND");
}

// An id of an event: an integer, or decimal text.
std::optional<qint64> eventId(const QJsonValue &value)
{
    if (isJsonInteger(value))
        return value.toInteger();
    // Text is trimmed before parsing, so " 42 " reads as 42. A fraction, a bool or null gives no
    // id.
    if (value.isString())
        return parseIntegerText(value.toString().trimmed());
    return std::nullopt;
}

QSet<qint64> idsOf(const QList<Message> &messages)
{
    QSet<qint64> ids;
    for (const Message &message : messages)
        ids.insert(message.id);
    return ids;
}

// Takes the list by value: the caller's own list keeps its order, and one that is moved in is
// sorted without a copy.
QList<Message> sortedLatestFirst(QList<Message> messages)
{
    MessageOrder::sortMessages(messages, true);
    return messages;
}

// The messages of a server answer: an object's "messages" (none when it is no
// list) or the answer itself when it is a list.
QJsonArray answerMessages(const QJsonValue &data)
{
    if (data.isArray())
        return data.toArray();
    const QJsonValue list = data.toObject().value(QLatin1String("messages"));
    return list.isArray() ? list.toArray() : QJsonArray();
}

} // namespace

MessagesNotifier::MessagesNotifier(qint64 conversationId, OnMessageSent onMessageSent, Services services)
    : StateNotifier<MessagesState>(MessagesState{}), _conversationId(conversationId), _services(std::move(services)),
      _onMessageSent(std::move(onMessageSent))
{
    // Both are used without a null check, so they have to be set before construction. The clock
    // alone gets a default.
    Q_ASSERT(_services.webSocket && _services.dataLayer);
    if (!_services.clock)
        _services.clock = &Clock::system();
    // Subscribed before the connection state is read, so later changes reach onConnectionChanged
    // and the state that already holds is taken once from the service.
    subscribe();
    setState(state().copyWith({.wsConnected = _services.webSocket->isConnected()}));
}

MessagesNotifier::~MessagesNotifier() = default;

void MessagesNotifier::subscribe()
{
    WebSocketService *ws = _services.webSocket;
    // The connections are kept so that dispose can cut them while the object still exists. With
    // this as their context, Qt also cuts them when it is destroyed.
    _subscriptions << connect(ws, &WebSocketService::messageStream, this,
                              [this](const QJsonObject &event) { _onWsMessage(event); });
    _subscriptions << connect(ws, &WebSocketService::typingStream, this,
                              [this](const QJsonObject &event) { _onWsTyping(event); });
    _subscriptions << connect(ws, &WebSocketService::connectionStream, this,
                              [this](bool connected) { onConnectionChanged(connected); });
    _subscriptions << connect(ws, &WebSocketService::errorStream, this, [](const QString &error) {
        logLine(chatTag, QStringLiteral("websocket notice: ") + error);
    });
    _subscriptions << connect(ws, &WebSocketService::sendErrorStream, this,
                              [this](const ChatSendFailure &failure) { _onSendError(failure); });
    _subscriptions << connect(ws, &WebSocketService::ackMessageIdStream, this,
                              [this](const QJsonObject &ack) { _onAckMessageId(ack); });
}

// May be called again for a chat already loaded. Each call on a mounted notifier joins the room,
// marks it read and renews the presence subscriptions, but only the first starts the full load.
void MessagesNotifier::init(qint64 currentUserId, std::optional<qint64> otherUserId)
{
    if (!mounted())
        return;
    _services.webSocket->joinConversation(_conversationId);
    markRead();
    // A changed peer, which includes going from one to none, drops the status refresh kept for the
    // former one. The same peer keeps it.
    if (otherUserId != _otherUserId) {
        _otherUserId = otherUserId;
        ++_presenceGeneration;
        _statusRefresh.reset();
        _statusRefreshUserId.reset();
    }
    _replacePresenceSubscriptions();
    if (_otherUserId)
        startDetached(refreshOtherUserStatus(*_otherUserId), QStringLiteral("[Chat] status refresh"));

    if (_initialized) {
        startDetached(refreshFromServer(), QStringLiteral("[Messages] refresh"));
        return;
    }
    // Set before the load starts, so an init that arrives while the load still runs takes the
    // refresh branch instead of loading twice.
    _initialized = true;
    _currentUserId = currentUserId;
    ensureSendQueue();
    startDetached(_loadMessages(), QStringLiteral("[Messages] load"));
}

// Does not mark the notifier as initialized, so a later init still runs the full load. A user id
// that is already set is kept.
QCoro::Task<> MessagesNotifier::resumeUnsent(qint64 currentUserId)
{
    QPointer<MessagesNotifier> self(this);
    if (!mounted())
        co_return;
    if (!_currentUserId)
        _currentUserId = currentUserId;
    ensureSendQueue();
    // A message the server stored before its acknowledgement was lost comes
    // with the page and takes its row's place: only what the server lacks goes out.
    QCoro::Task<> server = showServerPage(true);
    co_await std::move(server);
    // self is tested first, because mounted() can only be asked of an object that still exists.
    if (!self || !mounted())
        co_return;
    QCoro::Task<> resuming = resumeUnsentRows();
    co_await std::move(resuming);
}

// Creates the queue on first need and leaves an existing one alone, so init and resumeUnsent can
// call it in either order.
void MessagesNotifier::ensureSendQueue()
{
    if (_sendQueue)
        return;
    _sendQueue = std::make_unique<ChatSendQueue>(
        _conversationId, *_services.webSocket,
        [data = QPointer<DataLayer>(_services.dataLayer)](Message message) -> QCoro::Task<> {
            // The data layer is held weakly: once it is gone the message is not stored, and the
            // task still completes.
            if (!data)
                co_return;
            QCoro::Task<> storing = data->persistMessage(std::move(message));
            co_await std::move(storing);
        },
        *_services.clock);
    _sendQueue->signedInUserId = _services.signedInUserId;
    _sendQueue->withdraw = _services.withdrawSend;
    _sendQueue->onAck = [this](qint64 localId, const Message &message) { _onQueueAck(localId, message); };
    _sendQueue->onFailed = [this](qint64 localId, const ChatSendFailure &failure) { _onQueueFailed(localId, failure); };
}

// Leaves the room, cuts connections and timers and stops the queue, with the base class last, so
// the signals are already cut when the state is closed. The pruning started here runs on without
// the notifier.
void MessagesNotifier::dispose()
{
    ++_presenceGeneration;
    _statusRefresh.reset();
    _statusRefreshUserId.reset();
    _otherUserId.reset();
    _services.webSocket->leaveConversation(_conversationId);
    for (const QMetaObject::Connection &connection : std::as_const(_subscriptions))
        disconnect(connection);
    for (const QMetaObject::Connection &connection : std::as_const(_presenceSubscriptions))
        disconnect(connection);
    _subscriptions.clear();
    _presenceSubscriptions.clear();
    _typingTimer.cancel();
    _readMarkTimer.cancel();
    if (_sendQueue)
        _sendQueue->dispose();
    // The data layer and the id are passed as arguments and not captured: arguments live in the
    // coroutine's frame, while captures would go with this temporary lambda while the pruning
    // still waits.
    startDetached(
        [](QPointer<DataLayer> data, qint64 conversationId) -> QCoro::Task<> {
            if (!data)
                co_return;
            QCoro::Task<qint64> pruning = data->pruneMessages(conversationId);
            co_await std::move(pruning);
        }(_services.dataLayer, _conversationId),
        QStringLiteral("[Messages] prune"));
    StateNotifier<MessagesState>::dispose();
}

// ---- Loading ----

QCoro::Task<> MessagesNotifier::_loadMessages()
{
    // The stages run strictly one after another. showPrefetchedPage sets the list outright, while
    // the rows and the server page are merged into what is shown, so the prefetched page has to
    // come first or it would wipe out the others.
    QPointer<MessagesNotifier> self(this);
    _suppressCacheSync = false;
    setState(state().copyWith({.isLoading = true}));

    QCoro::Task<> probing = probeCaches();
    co_await std::move(probing);
    if (!self)
        co_return;
    QCoro::Task<> prefetched = showPrefetchedPage();
    co_await std::move(prefetched);
    if (!self)
        co_return;
    QCoro::Task<> rows = showDatabaseRows();
    co_await std::move(rows);
    if (!self)
        co_return;
    // The catch-up starts from the newest server message listed: without one,
    // only the server's first page tells what it holds.
    const QList<Message> &listed = state().messages;
    // With server message 205 listed, the recent page need not be forced, since syncIncremental
    // then asks for what follows 205. An empty list, or one with only local ids, forces the
    // refresh.
    const bool anyServerMessage = std::any_of(
        listed.cbegin(), listed.cend(), [](const Message &message) { return !LocalMessageIds::isLocal(message.id); });
    QCoro::Task<> server = showServerPage(!anyServerMessage);
    co_await std::move(server);
    if (!self)
        co_return;
    if (!state().messages.isEmpty()) {
        QCoro::Task<> catchingUp = syncIncremental();
        co_await std::move(catchingUp);
        if (!self)
            co_return;
    }
    markRead();
    // After the server's answers: a message it stored before its
    // acknowledgement was lost has taken its row's place and is not sent again.
    QCoro::Task<> unsent = resumeUnsentRows();
    co_await std::move(unsent);
}

// Logs what each cache level holds for the conversation; a database hit is
// lifted into memory by the read itself.
QCoro::Task<> MessagesNotifier::probeCaches()
{
    // The findings go to the log and change no state. Each key has its own try, so one failing
    // read leaves the others to be probed.
    QPointer<MessagesNotifier> self(this);
    QStringList keys{CacheKeys::msgRecent(_conversationId), CacheKeys::msgWarmup(_conversationId)};
    try {
        // Without the service or a stored id the per-user key is still probed, built with "?" in
        // place of the id.
        const std::optional<QString> userId =
            _services.currentUserId ? _services.currentUserId() : std::optional<QString>();
        keys << CacheKeys::msgRecentByUser(_conversationId, userId.value_or(QStringLiteral("?")));
    } catch (...) {
        // An unreadable preference only leaves its key out of the probe.
    }
    for (const QString &key : std::as_const(keys)) {
        try {
            QCoro::Task<QueryResult> reading = _services.dataLayer->query(key, cacheOnly);
            const QueryResult result = co_await std::move(reading);
            if (!self)
                co_return;
            const QJsonValue value = decoded(result.data);
            QString found = QStringLiteral("miss");
            if (value.isArray() || value.isObject())
                found = QStringLiteral("%1 messages")
                            .arg(CachedMessagePayload::_cachedMessagePayload(value).messages.size());
            else if (!value.isNull())
                found = QStringLiteral("a value of another kind");
            logLine(tag, QStringLiteral("probe %1: %2").arg(key, found));
        } catch (...) {
            logLine(tag, QStringLiteral("probe %1 failed: ").arg(key) + currentExceptionText());
        }
    }
}

QCoro::Task<> MessagesNotifier::showPrefetchedPage()
{
    QPointer<MessagesNotifier> self(this);
    try {
        QCoro::Task<QueryResult> reading = _services.dataLayer->query(CacheKeys::msgWarmup(_conversationId), cacheOnly);
        const QueryResult result = co_await std::move(reading);
        if (!self)
            co_return;
        const CachedMessagePayload::Payload payload = CachedMessagePayload::_cachedMessagePayload(result.data);
        // The newest part is shown and the remainder waits in _cachedOlder. An empty page changes
        // nothing, so the loading state lasts into the next stage.
        QList<Message> messages = firstCachedPage(payload);
        if (!messages.isEmpty())
            setMessages(std::move(messages), {.isLoading = false, .hasMore = hasMoreAfterCachedPage(payload.hasMore)});
    } catch (...) {
        logLine(tag, QStringLiteral("Step1 prefetched page ERROR: ") + currentExceptionText());
    }
}

QCoro::Task<> MessagesNotifier::showDatabaseRows()
{
    QPointer<MessagesNotifier> self(this);
    try {
        QCoro::Task<QList<Message>> loading = _services.dataLayer->loadMessagesFromDb(_conversationId);
        const QList<Message> rows = co_await std::move(loading);
        if (!self)
            co_return;
        // The stored rows join whatever a cached page showed first: a short
        // page (a warm-up's last message) must not stand for the history.
        if (!rows.isEmpty())
            setMessages(mergedWith(rows), {.isLoading = false, .hasMore = state().hasMore || rows.size() >= pageSize});
        // Listed messages the database lacks are written to it. With 103, 102 and 101 listed and
        // rows 101 and 100 read, the list becomes 103 to 100, and 103 and 102 are stored.
        if (!state().messages.isEmpty()) {
            const QSet<qint64> stored = idsOf(rows);
            QList<Message> missing;
            for (const Message &message : state().messages)
                if (!stored.contains(message.id))
                    missing << message;
            if (!missing.isEmpty()) {
                // Awaited, unlike persist, so the next stage starts only after this write.
                QCoro::Task<> writing = _services.dataLayer->persistMessages(missing);
                co_await std::move(writing);
            }
        }
    } catch (...) {
        logLine(tag, QStringLiteral("Step2 SQLite ERROR: ") + currentExceptionText());
    }
}

// Reads the recent page through the data layer, which gets the fetch below for asking the server;
// forceRefresh is handed on to it. The result is merged into the list, and the cache is written
// again when the list holds more than the page did.
QCoro::Task<> MessagesNotifier::showServerPage(bool forceRefresh)
{
    QPointer<MessagesNotifier> self(this);
    try {
        const qint64 conversationId = _conversationId;
        auto fetch = _services.getMessages;
        // The query result carries only data, so the fetch reports a refused conversation through
        // this shared flag. It stays false when no fetch ran or when the request failed for
        // another reason.
        auto missing = std::make_shared<bool>(false);
        QCoro::Task<QueryResult> querying = _services.dataLayer->query(
            CacheKeys::msgRecent(_conversationId),
            [fetch, conversationId, missing]() -> QCoro::Task<QJsonValue> {
                if (!fetch)
                    co_return QJsonValue();
                QCoro::Task<RawApiResponse> asking = fetch(conversationId, 1);
                const RawApiResponse response = co_await std::move(asking);
                *missing = refusesConversation(response);
                // The early returns all give null, on which the code after the query leaves a
                // filled list as it is.
                if (!response.success || !response.data)
                    co_return QJsonValue();
                const QJsonValue data = decoded(*response.data);
                if (!data.isObject() && !data.isArray())
                    co_return QJsonValue();
                const QJsonArray messages = answerMessages(data);
                // A plain list has no flag, so its length decides. A full page counts as having
                // more whatever the flag says. Both kinds of answer leave here as one object
                // shape.
                const bool hasMore =
                    data.toObject().value(QLatin1String("has_more")) == QJsonValue(true) || messages.size() >= pageSize;
                co_return QJsonObject{{QStringLiteral("messages"), messages}, {QStringLiteral("has_more"), hasMore}};
            },
            forceRefresh);
        const QueryResult result = co_await std::move(querying);
        if (!self)
            co_return;
        // A filled list survives a failed refresh untouched. Only an empty one ends its loading
        // state here and records whether the conversation was refused.
        if (result.data.isNull()) {
            if (state().messages.isEmpty())
                setState(state().copyWith({.isLoading = false, .conversationMissing = *missing}));
            co_return;
        }
        const CachedMessagePayload::Payload payload = CachedMessagePayload::_cachedMessagePayload(result.data);
        const QList<Message> page = firstCachedPage(payload);
        // The page joins the list, never replaces it: a shorter page (a
        // cached warm-up, a preload) must not hide the longer history shown,
        // and a message the page has but the list lacks (one the channel
        // missed) is added. Own messages still on their way stay until the
        // page holds them under their client message id.
        const QList<Message> merged = mergedWith(page);
        // True when the list holds messages the page lacks. If 120 are listed and a page of 50
        // reports nothing older, the state's own flag is kept, since the page does not speak for
        // what lies beyond the 120.
        const bool longerThanPage = merged.size() > page.size();
        setMessages(merged,
                    {.isLoading = false,
                     .hasMore = hasMoreAfterCachedPage(payload.hasMore) || (longerThanPage && state().hasMore)});
        if (result.source != CacheSource::memory)
            persist(page); // a page held in memory came from the rows or was stored when it was read
        if (longerThanPage)
            _syncL1(); // the cached page must hold what the page lacked
    } catch (...) {
        logLine(tag, QStringLiteral("Step3 ERROR: ") + currentExceptionText());
        // With messages shown, a failure is only logged. With none, the loading state has to end
        // here or the chat would seem to load on.
        if (self && state().messages.isEmpty())
            setState(state().copyWith({.isLoading = false}));
    }
}

QCoro::Task<> MessagesNotifier::refreshFromServer()
{
    QPointer<MessagesNotifier> self(this);
    if (_suppressCacheSync) {
        QCoro::Task<> leaving = leaveJumpWindow();
        co_await std::move(leaving);
        if (!self)
            co_return;
    }
    QCoro::Task<> server = showServerPage(true);
    co_await std::move(server);
    if (!self)
        co_return;
    // Runs after the page was merged, so it asks from the newest server message known by then.
    QCoro::Task<> catchingUp = syncIncremental();
    co_await std::move(catchingUp);
}

QCoro::Task<> MessagesNotifier::showNewest()
{
    // Outside a jump window the list already follows the newest messages, so there is nothing to
    // bring back.
    if (!_suppressCacheSync)
        co_return;
    QCoro::Task<> refreshing = refreshFromServer();
    co_await std::move(refreshing);
}

// The list was a window around a quoted message: merging the newest page
// into it would leave a hole between the two. The window goes (own messages
// still on their way stay), the stored rows bring the newest page back, and
// the cached recent page follows the list again.
QCoro::Task<> MessagesNotifier::leaveJumpWindow()
{
    // Cleared first, so that cache writes asked for during the reload are accepted again.
    _suppressCacheSync = false;
    QList<Message> unsent;
    for (const Message &message : state().messages)
        if (LocalMessageIds::isLocal(message.id))
            unsent << message;
    // The page number and hasMore start over with the list. showDatabaseRows raises hasMore again
    // when it finds a full page.
    setMessages(std::move(unsent), {.hasMore = false, .page = 1, .clearHighlight = true});
    QCoro::Task<> rows = showDatabaseRows();
    co_await std::move(rows);
}

// Tries the nearest source first: the rest of a cached page, then stored rows, then the server. A
// full page of rows ends the call; a shorter one is shown and the server is asked in the same
// call.
QCoro::Task<> MessagesNotifier::loadMore()
{
    // isLoading also keeps a second call out while the first waits for its rows or its answer.
    if (!state().hasMore || state().isLoading)
        co_return;
    QPointer<MessagesNotifier> self(this);
    if (!_cachedOlder.isEmpty()) {
        showNextCachedPage();
        co_return;
    }
    setState(state().copyWith({.isLoading = true}));
    try {
        // Only server messages count towards the offset: 52 listed with 2 still on their way read
        // on from offset 50.
        qint64 offset = 0;
        for (const Message &message : state().messages)
            offset += LocalMessageIds::isLocal(message.id) ? 0 : 1;
        QCoro::Task<QList<Message>> loading = _services.dataLayer->loadMessagesFromDb(_conversationId, offset);
        const QList<Message> rows = co_await std::move(loading);
        if (!self)
            co_return;
        // Taken after the await, as the list may have changed while the rows were read.
        const QSet<qint64> listed = idsOf(state().messages);
        QList<Message> fresh;
        for (const Message &row : rows)
            if (!listed.contains(row.id))
                fresh << row;
        if (!fresh.isEmpty()) {
            setMessages(_mergeMessagesLatestFirst(state().messages, fresh));
            _syncL1();
        }
        // More rows may lie behind a full page, so hasMore stays as it was and the next call reads
        // on from the offset the list then gives.
        if (rows.size() >= pageSize) {
            setState(state().copyWith({.isLoading = false}));
            co_return;
        }

        // Counted anew, because the rows merged above may have lengthened the list.
        qint64 serverMessages = 0;
        for (const Message &message : state().messages)
            serverMessages += LocalMessageIds::isLocal(message.id) ? 0 : 1;
        // With fewer than pageSize server messages listed, the current page is not filled yet and
        // is asked for again. At page 1, a short list asks for page 1 and a list of pageSize or
        // more asks for page 2.
        const int page = serverMessages >= pageSize ? state().page + 1 : state().page;
        QCoro::Task<RawApiResponse> asking = _services.getMessages(_conversationId, page);
        const RawApiResponse response = co_await std::move(asking);
        if (!self)
            co_return;
        const QJsonValue data = response.success && response.data ? decoded(*response.data) : QJsonValue();
        // Without a usable answer hasMore and page stay as they are, so a further call can try
        // again.
        if (!data.isObject() && !data.isArray()) {
            setState(state().copyWith({.isLoading = false}));
            co_return;
        }
        const QJsonArray items = answerMessages(data);
        const QJsonValue flag = data.toObject().value(QLatin1String("has_more"));
        // Here a bool flag wins even against a full page; the length decides only when there is
        // none.
        const bool hasMore = flag.isBool() ? flag.toBool() : items.size() >= pageSize;
        const QSet<qint64> known = idsOf(state().messages);
        QList<Message> added;
        for (const Message &message : messagesFrom(items))
            if (!known.contains(message.id))
                added << message;
        // Done even when nothing was added, because the flag and the page number decide whether
        // and where the next call goes on. max keeps the page from falling below what the state
        // holds by now.
        setMessages(_mergeMessagesLatestFirst(state().messages, added),
                    {.isLoading = false, .hasMore = hasMore, .page = std::max(state().page, page)});
        persist(added);
        _syncL1();
    } catch (...) {
        logLine(tag, QStringLiteral("loadMore error: ") + currentExceptionText());
        if (self)
            setState(state().copyWith({.isLoading = false}));
    }
}

QCoro::Task<> MessagesNotifier::syncIncremental()
{
    if (state().messages.isEmpty() || !_services.getMessagesAfter)
        co_return;
    // The list is newest first, so the first server id met is the newest: for a local message
    // followed by 205 and 204 it is 205. A local id would mean nothing to the server.
    std::optional<qint64> afterId;
    for (const Message &message : state().messages) {
        if (!LocalMessageIds::isLocal(message.id)) {
            afterId = message.id;
            break;
        }
    }
    if (!afterId)
        co_return;
    QPointer<MessagesNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> asking = _services.getMessagesAfter(_conversationId, *afterId);
        const RawApiResponse response = co_await std::move(asking);
        if (!self || !response.success || !response.data)
            co_return;
        const QJsonValue data = decoded(*response.data);
        const QList<Message> arrived = messagesFrom(answerMessages(data));
        if (arrived.isEmpty())
            co_return;
        // Read after the await: a message the channel pushed meanwhile is already listed and is
        // not added again.
        const QSet<qint64> known = idsOf(state().messages);
        QList<Message> added;
        for (const Message &message : arrived)
            if (!known.contains(message.id))
                added << message;
        // The flag is only raised here. When it is missing or false, the state keeps its own
        // answer about older history.
        MessagesState::Changes changes;
        if (data.toObject().value(QLatin1String("has_more")) == QJsonValue(true))
            changes.hasMore = true;
        // Merged as the first page is: a local copy the server's copy replaces leaves no row behind.
        setMessages(mergedWith(added), changes);
        persist(added);
        _syncL1();
    } catch (...) {
        logLine(tag, QStringLiteral("syncIncremental error: ") + currentExceptionText());
    }
}

// The cache holds these already: they go to the database, not back to the cache.
void MessagesNotifier::showNextCachedPage()
{
    // jumpToMessage repeats this step until the message shows or _cachedOlder is empty, so each
    // call has to take entries out of it.
    const QList<Message> page = _cachedOlder.takeNewest(pageSize);
    const QSet<qint64> listed = idsOf(state().messages);
    QList<Message> fresh;
    for (const Message &message : page)
        if (!listed.contains(message.id))
            fresh << message;
    // hasMore stays true while cached entries remain, even if the payload reported nothing older.
    // After the last of them _cachedOlderHasMore decides.
    setMessages(_mergeMessagesLatestFirst(state().messages, fresh),
                {.isLoading = false, .hasMore = hasMoreAfterCachedPage(_cachedOlderHasMore)});
    persist(fresh);
}

// Looks in the list, then in the cached remainder, then asks the server for a window around the
// message. True means that the message is listed and highlighted. On false no window was shown,
// though cached pages may have joined the list.
QCoro::Task<bool> MessagesNotifier::jumpToMessage(qint64 messageId)
{
    // A message the cache holds is shown from there, with the ones between.
    while (indexOf(messageId) < 0 && !_cachedOlder.isEmpty())
        showNextCachedPage();
    if (indexOf(messageId) >= 0) {
        setState(state().copyWith({.highlightMessageId = messageId}));
        co_return true;
    }
    QPointer<MessagesNotifier> self(this);
    setState(state().copyWith({.isLoading = true}));
    try {
        QCoro::Task<RawApiResponse> asking = _services.getMessagesAround(_conversationId, messageId);
        const RawApiResponse response = co_await std::move(asking);
        if (!self)
            co_return false;
        const QJsonValue data = response.success && response.data ? decoded(*response.data) : QJsonValue();
        // Only an object is taken, as has_more_before is read from it below.
        if (data.isObject()) {
            const QList<Message> window = sortedLatestFirst(messagesFrom(answerMessages(data)));
            // A window without the wanted message is dropped, so the highlight set here points at
            // a listed message.
            if (idsOf(window).contains(messageId)) {
                persist(window);
                // Set before the state changes: from now on the list is not the newest page, and
                // _syncL1 must not write it under the recent key, where the next open would take
                // it for one.
                _suppressCacheSync = true;
                _cachedOlder.clear(); // older than the newest page, not than the window
                // The window replaces the list instead of joining it, since messages not loaded
                // may lie between the two.
                setState(state().copyWith(
                    {.messages = window,
                     .isLoading = false,
                     .hasMore = data.toObject().value(QLatin1String("has_more_before")) == QJsonValue(true),
                     .highlightMessageId = messageId}));
                co_return true;
            }
        }
    } catch (...) {
        logLine(tag, QStringLiteral("jumpToMessage error: ") + currentExceptionText());
        if (!self)
            co_return false;
    }
    // Reached after an unusable answer, a window without the message or an exception. The list
    // itself is kept.
    setState(state().copyWith({.isLoading = false}));
    co_return false;
}

void MessagesNotifier::clearHighlight()
{
    // Without a highlight no state is set, which spares listeners an update that changes nothing.
    if (state().highlightMessageId)
        setState(state().copyWith({.clearHighlight = true}));
}

// Several changes in one turn of the event loop (an acknowledgement and the
// echo, a burst of pushed messages) write the page once, after the last.
void MessagesNotifier::_syncL1()
{
    // The scheduled flag lets the first request of a burst stand for the later ones until
    // writeRecentPage runs.
    if (_suppressCacheSync || !mounted() || _cacheSyncScheduled)
        return;
    _cacheSyncScheduled = true;
    // The queued call runs in a later turn of the event loop, and Qt drops it if the notifier is
    // destroyed before that.
    QMetaObject::invokeMethod(this, &MessagesNotifier::writeRecentPage, Qt::QueuedConnection);
}

void MessagesNotifier::writeRecentPage()
{
    // Cleared even when nothing gets written below, or no later _syncL1 would schedule a write
    // again.
    _cacheSyncScheduled = false;
    // Tested again, because a jump or dispose may have come between the scheduling and this call.
    if (_suppressCacheSync || !mounted())
        return;
    QJsonArray messages;
    for (const Message &message : state().messages)
        messages.append(message.toJson());
    // Older cached messages not shown yet stay in the page, or the next open would lose them.
    _cachedOlder.appendRemainingTo(messages);
    // The flag tells what lies beyond the oldest message written. With cached entries appended
    // that is the payload's flag, otherwise the state's.
    const bool hasMore = _cachedOlder.isEmpty() ? state().hasMore : _cachedOlderHasMore;
    const QJsonObject page{{QStringLiteral("messages"), messages}, {QStringLiteral("has_more"), hasMore}};
    startDetached(_services.dataLayer->write(CacheKeys::msgRecent(_conversationId), page),
                  QStringLiteral("[Messages] cache write"));
}

// Splits a payload into what is shown now and what waits. It overwrites _cachedOlder and its flag,
// so hasMoreAfterCachedPage gives the right answer for a payload only after this call.
QList<Message> MessagesNotifier::firstCachedPage(const CachedMessagePayload::Payload &payload)
{
    _cachedOlderHasMore = payload.hasMore;
    // With pageSize entries or fewer nothing has to wait, and the remainder of an earlier payload
    // is cleared with it.
    if (payload.messages.size() <= pageSize) {
        _cachedOlder.clear();
        return sortedLatestFirst(messagesFrom(payload.messages));
    }
    _cachedOlder = CachedMessagePages(payload.messages);
    return _cachedOlder.takeNewest(pageSize);
}

bool MessagesNotifier::hasMoreAfterCachedPage(bool payloadHasMore) const
{
    return payloadHasMore || !_cachedOlder.isEmpty();
}

// Puts the list and the flags into one state change, so listeners do not see a new list with old
// flags. A list already set in changes is overwritten.
void MessagesNotifier::setMessages(QList<Message> messages, MessagesState::Changes changes)
{
    changes.messages = std::move(messages);
    setState(state().copyWith(changes));
}

QList<Message> MessagesNotifier::_mergeMessagesLatestFirst(const QList<Message> &existing,
                                                           const QList<Message> &incoming)
{
    // The two lookups hold positions in merged, by message id and by client message id. Entries
    // are replaced or appended but not removed, so the positions hold until the sort at the end.
    QList<Message> merged;
    QHash<qint64, qsizetype> at;
    QHash<QString, qsizetype> atClientId;
    // existing goes first, so on a shared id the incoming copy wins.
    for (const QList<Message> *source : {&existing, &incoming}) {
        for (const Message &message : *source) {
            // Say existing holds local id 1,700,000,000,005 with client id "a", and 205 arrives
            // with "a". It is not found by id but by client id, takes position 0, and the list
            // still has one message.
            qsizetype index = at.value(message.id, -1);
            // The server's copy of an own message and its local copy are one message.
            if (index < 0 && message.clientMsgId && !message.clientMsgId->isEmpty()) {
                index = atClientId.value(*message.clientMsgId, -1);
                if (index >= 0 && LocalMessageIds::isLocal(message.id) && !LocalMessageIds::isLocal(merged[index].id))
                    continue; // a local copy never replaces the server's
                if (index >= 0 && !LocalMessageIds::isLocal(merged[index].id))
                    index = -1; // two server messages: both stay
            }
            if (index >= 0) {
                // Has to come before merged[index] is overwritten, as the former id is read from
                // it. If that id stayed in the lookup, a later local copy would be found by id,
                // miss the check above and replace the server's message.
                at.remove(merged[index].id);
                at.insert(message.id, index);
                if (message.clientMsgId && !message.clientMsgId->isEmpty())
                    atClientId.insert(*message.clientMsgId, index);
                merged[index] = message;
                continue;
            }
            // The size before the append is the position the message is about to get.
            at.insert(message.id, merged.size());
            if (message.clientMsgId && !message.clientMsgId->isEmpty())
                atClientId.insert(*message.clientMsgId, merged.size());
            merged << message;
        }
    }
    return sortedLatestFirst(std::move(merged));
}

// Does more than merge: it starts deleting the rows of local copies that lost their place to a
// server copy, so the caller has to show the result. A row left behind could be loaded again as a
// message still unsent.
QList<Message> MessagesNotifier::mergedWith(const QList<Message> &incoming)
{
    QList<Message> merged = _mergeMessagesLatestFirst(state().messages, incoming);
    const QSet<qint64> kept = idsOf(merged);
    // Both sides are searched. The local copy may be listed when the server's arrives, or come
    // from the database when the server's is already shown.
    for (const Message &listed : state().messages)
        if (LocalMessageIds::isLocal(listed.id) && !kept.contains(listed.id))
            deleteRow(listed.id); // the server's copy took its place
    for (const Message &arrived : incoming)
        if (LocalMessageIds::isLocal(arrived.id) && !kept.contains(arrived.id))
            deleteRow(arrived.id);
    return merged;
}

// ---- Channel events ----

void MessagesNotifier::_onWsMessage(const QJsonObject &event)
{
    if (!mounted())
        return;
    const QString name = event.value(QLatin1String("event")).toString();
    const std::optional<qint64> conversation = eventId(event.value(QLatin1String("conversation_id")));
    logLine(tag, QStringLiteral("event %1 conversation=%2")
                     .arg(name, conversation ? QString::number(*conversation) : QStringLiteral("-")));
    // Handled before the conversation check, so an acknowledgement needs no conversation id.
    // Either spelling of the client id is passed on under one key.
    if (name == QLatin1String("ack")) {
        QJsonValue clientMsgId = event.value(QLatin1String("clientMsgId"));
        if (clientMsgId.isUndefined() || clientMsgId.isNull())
            clientMsgId = event.value(QLatin1String("client_msg_id"));
        _onAckMessageId(QJsonObject{{QStringLiteral("clientMsgId"), clientMsgId},
                                    {QStringLiteral("message_id"), event.value(QLatin1String("message_id"))}});
        return;
    }
    // An event without a readable conversation id compares unequal as well and is dropped.
    if (conversation != _conversationId)
        return;
    if (name == QLatin1String("new_message")) {
        // The service lifts the message out of "data" and keeps "data" as an (empty) object.
        if (event.value(QLatin1String("data")).toObject().isEmpty())
            return;
        // The flattened event carries the message's fields with nested data lifted and aliases resolved.
        const QList<Message> read = messagesFrom(QJsonArray{event});
        if (read.isEmpty())
            return;
        _handleNewMessage(read.first());
        _syncL1();
        // Read where the user looks at it: the badge must not come back when the chat closes.
        if (read.first().senderId != _currentUserId) {
            if (_services.isConversationSeen && _services.isConversationSeen(_conversationId))
                markRead();
            else
                _readMarkOwed = true;
        }
    } else if (name == QLatin1String("message_read") || name == QLatin1String("conversation_read")) {
        const std::optional<qint64> readBy = eventId(event.value(QLatin1String("read_by")));
        // The user's own reads come back as events too; they tell nothing about the peer and are
        // passed over.
        if (readBy && _currentUserId && readBy != _currentUserId) {
            _markPeerReadMessages();
            _syncL1();
        }
    } else if (name == QLatin1String("message_recalled")) {
        _handleMessageRecalled(event);
    }
}

void MessagesNotifier::_handleNewMessage(const Message &message)
{
    // A late echo must not bring back a message whose client id is among the removed ones.
    if (message.clientMsgId && _removedClientMsgIds.contains(*message.clientMsgId))
        return;
    // The queue hears of the echo before the list is copied below, so anything its callbacks
    // change in the state is already in the copy.
    if (_sendQueue)
        _sendQueue->handleAck(message);
    const auto sameIdentity = [&message](const Message &listed) {
        // Both sides must carry an id before it is compared: two empty optionals are equal, and
        // unrelated messages without ids would otherwise count as one.
        return (listed.requestId && message.requestId && listed.requestId == message.requestId)
               || (listed.clientMsgId && message.clientMsgId && listed.clientMsgId == message.clientMsgId)
               || listed.id == message.id;
    };
    QList<Message> messages = state().messages;
    const qsizetype before = messages.size();
    // The rows are dealt with before removeIf, which takes away the entries that hold the ids to
    // delete.
    for (const Message &listed : std::as_const(messages))
        if (sameIdentity(listed) && LocalMessageIds::isLocal(listed.id) && listed.id != message.id)
            deleteRow(listed.id); // the echo's row takes its place
    messages.removeIf(sameIdentity);
    // An unchanged size means that no listed message shared an identity with this one. The list is
    // newest first, so the search from the end meets the oldest match first.
    if (messages.size() == before && !message.hasClientIdentity()) {
        // An echo without ids replaces one optimistic copy of the same text:
        // the oldest, so a second identical text still pending keeps its bubble.
        // One with ids is another message (the same words sent from another device).
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            const Message &listed = messages.at(i);
            if (LocalMessageIds::isLocal(listed.id) && listed.senderId == message.senderId
                && listed.content == message.content) {
                messages.removeAt(i);
                break;
            }
        }
    }
    messages << message;
    setMessages(sortedLatestFirst(std::move(messages)), {.isSending = false});
    persist(message);
}

void MessagesNotifier::_markPeerReadMessages()
{
    // This is a copy: changing it detaches it from the state's list, which stays as it was until
    // setMessages.
    QList<Message> messages = state().messages;
    bool changed = false;
    for (Message &message : messages) {
        // The peer's receipt concerns only what this user sent. Skipping messages already read
        // keeps a repeated receipt from starting the same database writes again.
        if (message.senderId != _currentUserId || message.isRead)
            continue;
        message.isRead = true;
        changed = true;
        startDetached(_services.dataLayer->markMessageRead(message.id), QStringLiteral("[Messages] mark read"));
    }
    if (changed)
        setMessages(std::move(messages));
}

void MessagesNotifier::_handleMessageRecalled(const QJsonObject &event)
{
    const QJsonValue idValue = event.value(QLatin1String("message_id"));
    if (!isJsonInteger(idValue))
        return;
    const qint64 id = idValue.toInteger();
    const int index = indexOf(id);
    if (index >= 0) {
        replaceAt(index, state().messages.at(index).copyWith({.isRecalled = true}));
        // Taken from the state after the change, so the row gets the recalled copy.
        persist(state().messages.at(index));
        _syncL1();
    }
    logLine(chatTag, QStringLiteral("message_recalled: msgId=%1").arg(id));
}

void MessagesNotifier::_onWsTyping(const QJsonObject &event)
{
    if (!mounted() || eventId(event.value(QLatin1String("conversation_id"))) != _conversationId)
        return;
    const QJsonValue kind = event.value(QLatin1String("event"));
    // An event without a text name counts as typing; a name other than "typing" clears the mark.
    const QString name = kind.isString() ? kind.toString() : QStringLiteral("typing");
    setState(state().copyWith({.otherUserTyping = name == QLatin1String("typing")}));
}

void MessagesNotifier::onConnectionChanged(bool connected)
{
    if (!mounted())
        return;
    setState(state().copyWith({.wsConnected = connected}));
    // The peer's status is asked for on each connect, whether or not the chat is open. Joining and
    // refreshing below are for an open one.
    if (connected && _otherUserId)
        startDetached(refreshOtherUserStatus(*_otherUserId), QStringLiteral("[Chat] status refresh"));
    // A new socket knows nothing of the room: the open chat joins again and
    // picks up what arrived while the channel was down.
    if (connected && _initialized && _services.isConversationOpen && _services.isConversationOpen(_conversationId)) {
        _services.webSocket->joinConversation(_conversationId);
        startDetached(refreshFromServer(), QStringLiteral("[Messages] refresh after reconnect"));
        // Open and seen are asked separately: an open chat is refreshed, but it is marked read
        // only when it also counts as seen.
        if (_services.isConversationSeen && _services.isConversationSeen(_conversationId))
            markRead();
    }
}

// ---- Shared steps ----

int MessagesNotifier::indexOf(qint64 id) const
{
    // Searches from the newest. -1 means not listed and has to be ruled out before the result is
    // used as an index.
    const QList<Message> &messages = state().messages;
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages.at(i).id == id)
            return int(i);
    return -1;
}

// The index must be valid. The list is not sorted again, so the new copy has to keep the fields
// that decide its place.
void MessagesNotifier::replaceAt(int index, const Message &message, MessagesState::Changes changes)
{
    QList<Message> messages = state().messages;
    messages[index] = message;
    setMessages(std::move(messages), changes);
}

// Started and not awaited: the row may not be written yet on return, so callers go on from the
// state and not from the database.
void MessagesNotifier::persist(const Message &message)
{
    startDetached(_services.dataLayer->persistMessage(message), QStringLiteral("[Messages] store message"));
}

void MessagesNotifier::persist(const QList<Message> &messages)
{
    if (!messages.isEmpty())
        startDetached(_services.dataLayer->persistMessages(messages), QStringLiteral("[Messages] store messages"));
}

void MessagesNotifier::storeInPlaceOf(qint64 localId, const Message &message)
{
    // With an unchanged id there is no other row to replace, and the message is stored as usual.
    // Otherwise the row under localId gives way to the message with its new id.
    if (message.id == localId)
        persist(message);
    else
        startDetached(_services.dataLayer->replacePersistedMessage(localId, message),
                      QStringLiteral("[Messages] store sent message"));
}

void MessagesNotifier::deleteRow(qint64 id)
{
    startDetached(_services.dataLayer->deletePersistedMessage(id), QStringLiteral("[Messages] delete message"));
}

// Ids from one notifier stay distinct even when the clock stands still, since _localIds counts on
// from the last one.
qint64 MessagesNotifier::nextLocalId()
{
    return _localIds.next(_services.clock->nowMs());
}

QDateTime MessagesNotifier::now() const
{
    return QDateTime::fromMSecsSinceEpoch(_services.clock->nowMs(), Qt::LocalTime);
}

// ---- Providers ----

const Provider<MessagesNotifier::Services> messagesServicesProvider([](Ref &ref) {
    // The request lambdas look up their singleton when called, while the web socket and the data
    // layer are resolved now, as the notifier uses both in or soon after its constructor.
    MessagesNotifier::Services services;
    services.getMessages = [](qint64 conversationId, int page) {
        return ChatService::instance().getMessages(conversationId, page);
    };
    services.getMessagesAfter = [](qint64 conversationId, qint64 afterId) {
        return ChatService::instance().getMessagesAfter(conversationId, afterId);
    };
    services.getMessagesAround = [](qint64 conversationId, qint64 targetId) {
        return ChatService::instance().getMessagesAround(conversationId, targetId);
    };
    services.getUserStatus = [](qint64 userId) { return ChatService::instance().getUserStatus(userId); };
    services.uploadBytes = [](QString path, QByteArray bytes, QString fileName, UploadProgress progress) {
        return ApiClient::instance().uploadBytes(std::move(path), std::move(bytes), std::move(fileName),
                                                 std::move(progress));
    };
    services.webSocket = &WebSocketService::instance();
    services.dataLayer = &DataLayer::instance();
    // The lambdas outlive this call, so they keep the container's address and not ref, and the
    // container has to outlive them. Reading through it gives the value at the time of each call.
    ProviderContainer *container = &ref.container();
    services.currentUserId = [container]() -> std::optional<QString> {
        return container->read(preferencesProvider)->getString(StoredSession::currentUserIdKey);
    };
    services.signedInUserId = [container] { return container->read(signedInUserIdProvider); };
    // Waits for the withdrawal and drops its number, as the queue's hook expects a task without a
    // result.
    services.withdrawSend = [](QString clientMsgId) -> QCoro::Task<> {
        QCoro::Task<qint64> withdrawing = realtime::AppDatabase::instance().withdrawPending(clientMsgId);
        co_await std::move(withdrawing);
    };
    services.playSendSound = [] { SendSound::start(); };
    services.isConversationOpen = &ChatRoomState::isOpen;
    services.isConversationSeen = &ChatRoomState::isRead;
    return services;
});

// Holds notifiers by conversation id, so the list, queue and local ids of one chat are not shared
// with another.
const ProviderFamily<StateNotifierProvider<MessagesNotifier>, qint64> messagesProvider(
    [](Ref &ref, const qint64 &conversationId) {
    // Its send queue, resume and read marks act for one account: a sign-out, an
    // expiry or another account's sign-in ends them.
    disposeWhenAccountChanges(ref);
    ProviderContainer *container = &ref.container();
    // Passes a sent message on to the conversations notifier, which is looked up at the time of
    // the call and not kept.
    auto onMessageSent = [container](qint64 id, const QString &content, const QString &type, const QDateTime &time) {
        container->readNotifier(conversationsProvider).onMessageSent(id, content, type, time);
    };
    return std::make_unique<MessagesNotifier>(conversationId, std::move(onMessageSent),
                                              ref.read(messagesServicesProvider));
});
