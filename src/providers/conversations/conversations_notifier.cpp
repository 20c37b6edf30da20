/*
 * Keeps the conversation list in step with the cached or stored rows at start, the server's answer
 * to a load, and WebSocket events. The constructor starts _loadData(), which shows what the cache
 * has and then runs loadConversations(); applyLoaded() puts the answer into the state and
 * storeLoaded() writes it back. Two counters guard the coroutines: _loadGeneration marks the
 * newest load, and _serverListChanges tells whether a list may still be cached. After a co_await,
 * members are touched only once a QPointer shows the object is alive. Events change single rows,
 * or start a load when the row is unknown.
 */
#include "providers/conversations/conversations_notifier.h"

#include "models/message_type.h"
#include "platform/async/task_helpers.h"
#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/messages/local_message_ids.h"
#include "services/api/api_failure_message.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/chat/local_db_service.h"
#include "services/realtime/websocket_service.h"
#include "utils/app_date_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <chrono>

const QString ConversationsNotifier::listKey = QStringLiteral("conv:full:list");
// Matches listKey too, so dropping entries by this pattern also drops the list that _loadData()
// reads.
const QString ConversationsNotifier::listPattern = QStringLiteral("conv:*:list");

namespace {

const QString tag = QStringLiteral("Conv");
constexpr std::chrono::seconds loadLimit{25};
// The server is asked only after the cache read has ended, so this short limit bounds how long a
// slow read of the cached list can delay the load.
constexpr std::chrono::seconds cacheReadLimit{2};
const QString networkError = QStringLiteral("网络错误，请稍后重试");
const QString loadFailed = QStringLiteral("加载失败");
const QString recalledPreview = QStringLiteral("消息已撤回");

// Passed to query() as its fetch: it yields null without asking the server, because _loadData()
// starts the real load itself right after the cache read.
QCoro::Task<QJsonValue> nothing()
{
    co_return QJsonValue();
}

// Ids of events are strict: a conversation or message id of another JSON kind drops the event.
std::optional<qint64> strictId(const QJsonObject &event, const QString &key)
{
    const QJsonValue value = event.value(key);
    return isJsonInteger(value) ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

// Elements that are objects and read as conversations, in order; others are skipped.
QList<Conversation> conversationsFrom(const QJsonArray &items)
{
    QList<Conversation> conversations;
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        // The try sits inside the loop, so that one unreadable element costs one row and not the
        // whole list.
        try {
            conversations.append(Conversation::fromJson(item.toObject()));
        } catch (...) {
            logLine(tag, QStringLiteral("skipped an unreadable conversation: ") + currentExceptionText());
        }
    }
    return conversations;
}

// Text data is decoded first; anything that does not decode is null.
QJsonValue decoded(const QJsonValue &data)
{
    if (!data.isString())
        return data;
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8());
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue();
}

// A missing key and a JSON null both come back as Undefined, so the caller needs one test to move
// on from "conversations": null to "sessions".
QJsonValue presentValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isNull() || value.isUndefined() ? QJsonValue(QJsonValue::Undefined) : value;
}

// A message time: text is a server time, a number an epoch in seconds (up to
// 10^12) or milliseconds; anything else is now. As Beijing wall-clock time.
QDateTime eventTime(const QJsonValue &value)
{
    if (value.isString())
        return AppDateUtils::parseBeijingTime(value.toString());
    if (const std::optional<qint64> epoch = jsonWholeNumber(value)) {
        // 1,700,000,000 is taken as seconds and becomes 1,700,000,000,000 ms; 1,700,000,000,000 is
        // above the limit and stays as it is. Exactly 10^12 still counts as seconds.
        const qint64 ms = *epoch <= 1'000'000'000'000 ? *epoch * 1000 : *epoch;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, AppDateUtils::beijingOffsetSeconds);
    }
    return AppDateUtils::_nowLocalBeijing();
}

// The instant stays the same; only the offset it is expressed in changes, so comparing or sorting
// by time is not affected.
QDateTime asBeijing(const QDateTime &time)
{
    return time.toOffsetFromUtc(AppDateUtils::beijingOffsetSeconds);
}

} // namespace

// A missing callback, no signed-in id and a text that is not an integer all end as nullopt. The
// event handlers then treat no message as the user's own.
std::optional<qint64> ConversationsNotifier::signedInUserId(const Services &services)
{
    const std::optional<QString> text = services.currentUserId ? services.currentUserId() : std::nullopt;
    return text ? parseIntegerText(*text) : std::nullopt;
}

// _lastSeen is built from the member _services, because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so _services has to be declared
// before _lastSeen.
ConversationsNotifier::ConversationsNotifier(Services services)
    : StateNotifier<ConversationsState>(ConversationsState{}), _services(std::move(services)),
      _lastSeen(_services.dataLayer, _services.clock ? *_services.clock : Clock::system())
{
    // From here on the clock is never null, which is why withTimeout() calls and nowBeijing()
    // dereference it without a check.
    if (!_services.clock)
        _services.clock = &Clock::system();
    // Connected before the first load starts, so that the first list shown is already kept for the
    // next start.
    connect(this, &StateNotifierBase::stateChanged, this, [this] { keepShownList(); });
    _currentUserId = signedInUserId(_services);
    startDetached(_loadData(), QStringLiteral("[Conv] cached conversation list"));
    subscribe();
}

// Each connection to an outside object is recorded in _subscriptions, which is what dispose()
// undoes. Without a WebSocket service or a data layer the matching connections are simply not
// made.
void ConversationsNotifier::subscribe()
{
    if (WebSocketService *ws = _services.webSocket) {
        _subscriptions << connect(ws, &WebSocketService::messageStream, this,
                                  [this](const QJsonObject &event) { _onWsMessage(event); });
        _subscriptions << connect(ws, &WebSocketService::sessionListStream, this,
                                  [this](const QList<QJsonObject> &sessions) { _onSessionList(sessions); });
        _subscriptions << connect(ws, &WebSocketService::friendOnlineStream, this, [this](const QJsonObject &event) {
            setOnline(event.value(QStringLiteral("user_id")), true);
        });
        _subscriptions << connect(ws, &WebSocketService::friendOfflineStream, this, [this](const QJsonObject &event) {
            setOnline(event.value(QStringLiteral("user_id")), false);
        });
        _subscriptions << connect(ws, &WebSocketService::onlineFriendsStream, this, [this](const QJsonObject &event) {
            const QJsonValue ids = event.value(QStringLiteral("user_ids"));
            if (!ids.isArray())
                return;
            // The listed ids are only switched on. A friend who is not among them keeps the state
            // shown so far and is switched off by friendOfflineStream.
            for (const QJsonValue &id : ids.toArray())
                setOnline(id, true);
        });
    }
    if (WebSocketService *ws = _services.webSocket)
        _subscriptions << connect(ws, &WebSocketService::connectionStream, this, [this](bool connected) {
            // Back online after a failed load: the list reloads by itself.
            if (connected && state().error)
                startLoad();
        });
    if (DataLayer *data = _services.dataLayer)
        _subscriptions << connect(data, &DataLayer::changes, this, [this](const QString &key) { onDataChange(key); });
}

// Disconnects before the base class is disposed, so that no late socket event or cache change
// calls setState() on a disposed notifier.
void ConversationsNotifier::dispose()
{
    for (const QMetaObject::Connection &subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    StateNotifier<ConversationsState>::dispose();
}

// A media type gives its label whatever the content is; other types show the content itself. The
// limit counts UTF-16 units: a text of exactly previewLength units is returned unchanged, a longer
// one is cut and gets three dots on top of the limit. An emoji whose first half would be the last
// unit kept is left out whole, so one unit fewer remains.
QString ConversationsNotifier::_formatPreview(const QString &content, const QString &messageType)
{
    static const QHash<QString, QString> labels{{QStringLiteral("image"), QStringLiteral("图片")},
                                                {QStringLiteral("video"), QStringLiteral("视频")},
                                                {QStringLiteral("file"), QStringLiteral("文件")},
                                                {QStringLiteral("post"), QStringLiteral("帖子")},
                                                {QStringLiteral("comment"), QStringLiteral("评论")}};
    if (const auto label = labels.constFind(messageType); label != labels.cend())
        return *label;
    if (content.size() <= previewLength)
        return content;
    // Never keep half of a surrogate pair: the stored text would be broken.
    const qsizetype cut = content.at(previewLength - 1).isHighSurrogate() ? previewLength - 1 : previewLength;
    return content.left(cut) + QStringLiteral("...");
}

// ---- Loading ----

QCoro::Task<> ConversationsNotifier::_loadData()
{
    // Runs only while nothing has been shown yet, and once at a time: _loadingData stays set until
    // loadThenRelease() has seen the server load end. A change of listKey after the list is shown
    // therefore does nothing here.
    if (!state().isLoading || _loadingData)
        co_return;
    _loadingData = true;
    QPointer<ConversationsNotifier> self(this);
    // Compared again after each wait below. A load, a pushed session list or a reset in the
    // meantime raises _loadGeneration, and what was read from the cache must then not cover the
    // newer state.
    const quint64 generation = _loadGeneration;
    if (DataLayer *data = _services.dataLayer) {
        try {
            QCoro::Task<QueryResult> reading =
                withTimeout(data->query(listKey, [] { return nothing(); }), cacheReadLimit, listKey, *_services.clock);
            const QueryResult cached = co_await std::move(reading);
            if (!self)
                co_return;
            const QJsonArray items = cached.data.toArray();
            // An empty cached list is not shown as the final word; it falls through to the branch
            // that looks for stored conversations.
            if (generation == _loadGeneration && state().isLoading && !items.isEmpty()) {
                QList<Conversation> conversations = shown(conversationsFrom(items));
                logLine(tag, QStringLiteral("loaded %1 conversations from %2")
                                 .arg(conversations.size())
                                 .arg(cacheSourceText(cached.source)));
                // Ending the loading state here lets the rows be used at once; the load started
                // below then refreshes them without a loading state, since the list is no longer
                // empty.
                setState(state().copyWith(std::move(conversations), false));
            } else if (generation == _loadGeneration && state().isLoading) {
                // The cached list expired: the stored conversations still show while the server is asked.
                QCoro::Task<QList<Conversation>> stored = storedConversations();
                QList<Conversation> conversations = co_await std::move(stored);
                if (!self)
                    co_return;
                conversations = shown(std::move(conversations));
                if (generation == _loadGeneration && state().isLoading && !conversations.isEmpty()) {
                    logLine(tag, QStringLiteral("loaded %1 stored conversations").arg(conversations.size()));
                    setState(state().copyWith(std::move(conversations), false));
                }
            }
        } catch (...) {
            if (!self)
                co_return;
            logLine(tag, QStringLiteral("cached list unreadable (non-fatal): ") + currentExceptionText());
        }
    }
    // Reached after a cache hit, a miss and a failed read alike, so the cache only bridges the
    // wait. It is not awaited: _loadData() ends here while _loadingData stays true.
    startDetached(loadThenRelease(self), QStringLiteral("[Conv] load"));
}

QCoro::Task<QList<Conversation>> ConversationsNotifier::storedConversations()
{
    QPointer<ConversationsNotifier> self(this);
    QCoro::Task<std::optional<QJsonArray>> reading = _lastSeen.read();
    const std::optional<QJsonArray> lastSeen = co_await std::move(reading);
    // A last-seen list that exists wins even when it is empty; the database rows are read only
    // when there is none. Nothing of this object is used up to here, which is why the check of
    // self can come after this return.
    if (lastSeen)
        co_return conversationsFrom(*lastSeen);
    if (!self || !_services.dataLayer)
        co_return QList<Conversation>();
    // Kept by an older version, which stored neither community chats nor reads.
    QCoro::Task<QList<Conversation>> rows = _services.dataLayer->loadConversationsFromDb();
    co_return co_await std::move(rows);
}

// Whatever the tab shows once loaded is what an offline start shows next.
void ConversationsNotifier::keepShownList()
{
    // A state that is still loading is passed over, otherwise the empty list shown before the
    // first answer would replace the one kept from the last run.
    if (!state().isLoading)
        _lastSeen.keep(state().conversations);
}

QCoro::Task<> ConversationsNotifier::loadThenRelease(QPointer<ConversationsNotifier> self)
{
    if (!self)
        co_return;
    QCoro::Task<> loading = self->loadConversations();
    co_await std::move(loading);
    // loadConversations() turns a failed request into an error in the state instead of throwing
    // it, so the flag is released after a failure as well. If it stayed set, _loadData() would
    // return at its guard from then on.
    if (self)
        self->_loadingData = false;
}

void ConversationsNotifier::startLoad()
{
    startDetached(loadConversations(), QStringLiteral("[Conv] load"));
}

QCoro::Task<> ConversationsNotifier::loadConversations()
{
    // Without a request function nothing changes: no generation is taken and the state keeps its
    // loading flag.
    if (!_services.getConversations)
        co_return;
    QPointer<ConversationsNotifier> self(this);
    // Taking a new number makes this the newest load. If load 3 is still waiting when load 4
    // starts, the answer to 3 finds _loadGeneration at 4 and is dropped, whichever answer arrives
    // first.
    const quint64 generation = ++_loadGeneration;
    logLine(tag, QStringLiteral("loading conversations from the server"));
    // The loading state is shown only when there are no rows; a reload over an existing list
    // leaves the rows in place without it.
    setState(state().copyWith(std::nullopt, state().conversations.isEmpty(), std::nullopt, true));
    // Stays empty when the request throws or runs past loadLimit; the failure is turned into a
    // state below, after the check for a newer load.
    std::optional<RawApiResponse> response;
    try {
        QCoro::Task<RawApiResponse> asking = withTimeout(_services.getConversations(), loadLimit,
                                                         QStringLiteral("GET /chat/sessions"), *_services.clock);
        response = co_await std::move(asking);
    } catch (...) {
        if (self)
            logLine(tag, QStringLiteral("load failed: ") + currentExceptionText());
    }
    // This comes before the failure checks on purpose: an older load that failed must not put its
    // error over the list or the loading state of a newer one.
    if (!self || generation != _loadGeneration) {
        if (self)
            logLine(tag, QStringLiteral("an older load answered after a newer one started; dropped"));
        co_return;
    }
    if (!response) {
        // The first argument is nullopt, so the rows already shown remain beside the error. The
        // error also makes the next reconnect start a load, see subscribe().
        setState(state().copyWith(std::nullopt, false, networkError));
        co_return;
    }
    if (!response->success) {
        // The HTTP client's own English fault descriptions never reach the user.
        setState(state().copyWith(std::nullopt, false, apiFailureMessage(*response, loadFailed)));
        co_return;
    }
    applyLoaded(response->data.value_or(QJsonValue()));
}

// Accepts a bare array, or an object holding the list under "conversations" or else "sessions";
// either may arrive as JSON text. For example {"conversations": null, "sessions": [...]} uses the
// sessions, and an object with neither key counts as an empty list.
void ConversationsNotifier::applyLoaded(const QJsonValue &answer)
{
    const QJsonValue data = decoded(answer);
    QJsonValue list = data;
    if (data.isObject()) {
        const QJsonObject object = data.toObject();
        list = presentValue(object, QStringLiteral("conversations"));
        if (list.isUndefined())
            list = presentValue(object, QStringLiteral("sessions"));
        if (list.isUndefined())
            list = QJsonArray();
        // A list of the wrong JSON kind is treated as a failed load: the rows on screen stay and
        // an error is set, instead of an empty list replacing them.
        if (!list.isArray()) {
            logLine(tag, QStringLiteral("the answer's list is not a list"));
            setState(state().copyWith(std::nullopt, false, networkError));
            return;
        }
    }
    const QJsonArray raw = list.toArray();
    QList<Conversation> conversations = shown(conversationsFrom(raw));
    logLine(tag, QStringLiteral("loaded %1 conversations from the server").arg(conversations.size()));
    setState(state().copyWith(conversations, false, std::nullopt, true));
    // The raw array goes along unfiltered, rows of hidden users included. _loadData() passes what
    // it reads through shown() again, so hiding is decided by the block list at reading time and
    // not frozen into the cache.
    detach(storeLoaded(std::move(conversations), raw), QStringLiteral("store the loaded list"));
}

QCoro::Task<> ConversationsNotifier::storeLoaded(QList<Conversation> conversations, QJsonArray raw)
{
    DataLayer *data = _services.dataLayer;
    if (!data)
        co_return;
    QPointer<ConversationsNotifier> self(this);
    // Both counters are taken before the first co_await. The generation tells whether a newer
    // load, push or reset has replaced this list; the change count tells whether a single event
    // has outdated it while the rows were being persisted.
    const quint64 generation = _loadGeneration;
    const quint64 changes = _serverListChanges;
    try {
        QCoro::Task<> persisting = data->persistConversations(conversations);
        co_await std::move(persisting);
        // A newer load, a push or a reset will do its own storing or has ended the session, so the
        // remaining writes are skipped.
        if (!self || generation != _loadGeneration)
            co_return;
        QCoro::Task<> writing = cacheList(raw, changes);
        co_await std::move(writing);
        if (!self || generation != _loadGeneration)
            co_return;
        // Started last and detached: the warm-up makes up to two writes per conversation, and
        // nothing waits for it.
        startDetached(_warmRecentMessageCaches(std::move(conversations)), QStringLiteral("[Conv] warm caches"));
    } catch (...) {
        logLine(tag, QStringLiteral("persistConversations failed (non-fatal): ") + currentExceptionText());
    }
}

QCoro::Task<> ConversationsNotifier::_warmRecentMessageCaches(QList<Conversation> conversations)
{
    // Runs detached: the cache may go (its session ended) between two writes.
    QPointer<DataLayer> data = _services.dataLayer;
    for (const Conversation &conversation : std::as_const(conversations)) {
        if (!data)
            co_return;
        if (!conversation.lastMessage)
            continue;
        // The recent-messages entry is an array, so the one known message is wrapped in one.
        const QJsonArray recent{conversation.lastMessage->toJson()};
        QCoro::Task<> writing = data->write(CacheKeys::msgRecent(conversation.id), recent);
        co_await std::move(writing);
        // The data pointer is tested again because the write above suspended and the cache may be
        // gone by now. A community chat is stored a second time under the key of its community,
        // next to the one of its conversation.
        if (data && conversation.isCommunity() && conversation.communityId) {
            QCoro::Task<> community = data->write(CacheKeys::communityChatRecent(*conversation.communityId), recent);
            co_await std::move(community);
        }
    }
}

void ConversationsNotifier::detach(QCoro::Task<> task, const QString &what)
{
    startDetached(std::move(task), QStringLiteral("[Conv] ") + what);
}

// The caller passes the value of _serverListChanges from when its list was right. If it took 4 and
// a new message has since raised the counter to 5, the list lacks that message and is not written.
QCoro::Task<> ConversationsNotifier::cacheList(QJsonArray list, quint64 changes)
{
    DataLayer *data = _services.dataLayer;
    if (!data || changes != _serverListChanges)
        co_return;
    QCoro::Task<> writing = data->write(listKey, list);
    co_await std::move(writing);
}

void ConversationsNotifier::invalidateList()
{
    if (DataLayer *data = _services.dataLayer)
        detach(data->invalidate(listPattern), QStringLiteral("invalidate the cached list"));
}

// Called whenever something happens that an earlier server list cannot contain. Raising the
// counter stops lists still on their way to cacheList(), and forgetServerList discards a kept
// answer. It has to run before startLoad(), or the load could be served that old answer.
void ConversationsNotifier::serverListChanged()
{
    ++_serverListChanges;
    if (_services.forgetServerList)
        _services.forgetServerList();
}

void ConversationsNotifier::onDataChange(const QString &key)
{
    if (key == DataLayer::logoutEvent)
        reset();
    else if (key == listKey)
        startDetached(_loadData(), QStringLiteral("[Conv] cached conversation list"));
}

// Puts the notifier back to its first state for the next session. The remembered message ids go as
// well, set and order together, since rememberMessageId() relies on both holding the same ids.
void ConversationsNotifier::reset()
{
    logLine(tag, QStringLiteral("signed out: list reset"));
    ++_loadGeneration; // a load still running belongs to the previous session
    // The running load cannot be stopped, only ignored. Clearing the flag lets _loadData() start
    // for the next session without waiting for it to end.
    _loadingData = false;
    _seenMessageIds.clear();
    _seenOrder.clear();
    setState(ConversationsState{});
}

// ---- Helpers ----

int ConversationsNotifier::indexOf(qint64 conversationId) const
{
    const QList<Conversation> &list = state().conversations;
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).id == conversationId)
            return i;
    return -1;
}

// The index must come from indexOf() on the current state, with no setState() or co_await in
// between; otherwise a different row would be removed.
void ConversationsNotifier::moveToTop(int index, Conversation changed)
{
    QList<Conversation> list = state().conversations;
    list.removeAt(index);
    list.prepend(std::move(changed));
    setState(state().copyWith(std::move(list)));
}

QDateTime ConversationsNotifier::nowBeijing() const
{
    return QDateTime::fromMSecsSinceEpoch(_services.clock->nowMs(), Qt::OffsetFromUTC,
                                          AppDateUtils::beijingOffsetSeconds);
}

// Fills in only the id and the time, the two fields isListed() compares. A conversation that is
// not in the list shows nothing, so the answer is false.
bool ConversationsNotifier::showsMessage(const QJsonObject &event) const
{
    const std::optional<qint64> conversationId = strictId(event, QStringLiteral("conversation_id"));
    const int index = conversationId ? indexOf(*conversationId) : -1;
    if (index < 0)
        return false;
    Message message;
    message.id = LenientJson::toOptionalInt(event.value(QStringLiteral("id"))).value_or(0);
    if (event.contains(QStringLiteral("created_at")))
        message.createdAt = eventTime(event.value(QStringLiteral("created_at")));
    return isListed(state().conversations.at(index), message);
}

// Tells whether the row already covers the message. With last id 50, message 48 or 50 is covered.
// Message 51 is covered only if both times are known and its own is earlier; with an equal or
// later time it is new.
bool ConversationsNotifier::isListed(const Conversation &conversation, const Message &message)
{
    const std::optional<Message> &last = conversation.lastMessage;
    // A message of this device's own (a local id) or one without an id says nothing of the server's order.
    if (!last || last->id <= 0 || LocalMessageIds::isLocal(last->id) || message.id <= 0)
        return false;
    if (last->id >= message.id)
        return true;
    return last->createdAt && message.createdAt && *message.createdAt < *last->createdAt;
}

// Returns false for an id seen before. The set answers the lookup and the queue knows the age:
// once seenIdLimit ids are held, the oldest seenIdsDropped go in one batch. That number must not
// exceed the limit, or front() would be called on an empty queue. An id that was dropped counts as
// new again.
bool ConversationsNotifier::rememberMessageId(qint64 id)
{
    if (_seenMessageIds.contains(id))
        return false;
    if (_seenOrder.size() >= std::size_t(seenIdLimit)) {
        for (int i = 0; i < seenIdsDropped; ++i) {
            _seenMessageIds.remove(_seenOrder.front());
            _seenOrder.pop_front();
        }
    }
    _seenOrder.push_back(id);
    _seenMessageIds.insert(id);
    return true;
}

// ---- Real-time events ----

void ConversationsNotifier::_onWsMessage(const QJsonObject &event)
{
    const QString name = event.value(QStringLiteral("event")).toString();
    logLine(tag, QStringLiteral("event ") + name + QStringLiteral(" keys: ") + event.keys().join(QLatin1Char(',')));
    const bool hasConversationId = event.contains(QStringLiteral("conversation_id"));
    // Tested before the last branch, because this event carries a "conversation" too and would
    // otherwise cause a full reload instead of a local insert.
    if (name == QLatin1String("friend_accepted_chat")) {
        _handleFriendAcceptedChat(event);
    } else if (name == QLatin1String("new_message")) {
        // An event without a conversation id ends here; it does not fall through to the reload
        // below.
        if (hasConversationId)
            _handleIncrementalNewMessage(event);
    } else if (name == QLatin1String("message_recalled")) {
        _handleMessageRecalledConv(event);
    } else if (name == QLatin1String("conversation_read")) {
        // The other person reading the chat says nothing about my unread messages.
        const std::optional<qint64> readBy = LenientJson::toOptionalInt(event.value(QStringLiteral("read_by")));
        // Without read_by the reader is taken to be the user. With read_by but no known user id
        // the result is false, so the unread count stays.
        const bool byMe = !readBy || (_currentUserId && *readBy == *_currentUserId);
        if (const std::optional<qint64> id = strictId(event, QStringLiteral("conversation_id")); id && byMe)
            clearConversationUnread(*id);
    } else if (event.contains(QStringLiteral("conversation"))) {
        logLine(tag, QStringLiteral("conversation event received, reloading conversations"));
        serverListChanged();
        startLoad();
    }
}

void ConversationsNotifier::_handleIncrementalNewMessage(const QJsonObject &event)
{
    const std::optional<qint64> conversationId = strictId(event, QStringLiteral("conversation_id"));
    if (!conversationId)
        return;
    const std::optional<qint64> eventId = LenientJson::toOptionalInt(event.value(QStringLiteral("id")));
    // The id is remembered before the row is looked up, so a repeat is ignored even if the first
    // event only led to a reload. An event without an id cannot be recognised as a repeat here.
    if (eventId && !rememberMessageId(*eventId)) {
        logLine(tag, QStringLiteral("duplicate new_message %1 ignored").arg(*eventId));
        return;
    }
    const QString content = event.value(QStringLiteral("content")).toString();
    const QJsonValue typeValue = event.value(QStringLiteral("message_type"));
    // A missing type, or one that is not text, is handled as a text message.
    const QString type = typeValue.isString() ? typeValue.toString() : QStringLiteral("text");
    const std::optional<qint64> serverUnread = LenientJson::toOptionalInt(event.value(QStringLiteral("unread_count")));
    const qint64 senderId = LenientJson::toInt(event.value(QStringLiteral("sender_id")));
    const QDateTime time = event.contains(QStringLiteral("created_at"))
                               ? eventTime(event.value(QStringLiteral("created_at")))
                               : nowBeijing();

    Message last;
    last.id = eventId.value_or(0);
    last.conversationId = *conversationId;
    last.senderId = senderId;
    last.content = content;
    last.messageType = messageTypeFromName(type);
    last.createdAt = time;

    // With the user's id unknown no message counts as own, and without the callback no
    // conversation counts as open; both cases then lead to normal unread counting.
    const bool own = _currentUserId && *_currentUserId == senderId;
    const bool open = _services.isConversationOpen && _services.isConversationOpen(*conversationId);
    // Runs before the lookup because an unknown conversation starts a load below, and that load
    // has to get a fresh list.
    serverListChanged();
    const int index = indexOf(*conversationId);
    if (index < 0) {
        startLoad();
        return;
    }
    Conversation changed = state().conversations.at(index);
    // What the list already shows (a backlog replayed, a gap filled after
    // newer messages came) was counted by the server's list: the count stays.
    const bool shown = isListed(changed, last);
    // An own message or an open chat clears the count even if the row already covers the message.
    // Otherwise the server's figure wins over counting here: with 2 unread, an event with
    // unread_count 5 gives 5, and one without it gives 3.
    if (own || open)
        changed.unreadCount = 0;
    else if (!shown)
        changed.unreadCount = serverUnread.value_or(changed.unreadCount + 1);
    QString preview = _formatPreview(content, type);
    if (shown) {
        // isListed() returns true only when the row has a last message, so this dereference is
        // covered. The preview for the local store is rebuilt from that message, because the
        // incoming one is older than, or the same as, what the row shows.
        const Message &newer = *changed.lastMessage;
        preview = newer.isRecalled
                      ? recalledPreview
                      : _formatPreview(newer.content.value_or(QString()), messageTypeName(newer.messageType));
        // The row keeps its place and its last message; only the unread count may differ.
        QList<Conversation> list = state().conversations;
        list[index] = changed;
        setState(state().copyWith(std::move(list)));
    } else {
        changed.lastMessageAt = time;
        changed.lastMessage = last;
        moveToTop(index, changed);
    }

    if (DataLayer *data = _services.dataLayer) {
        // For a covered message this is the time of the row's own last message, so the stored row
        // matches what the list shows.
        const QDateTime shownTime = changed.lastMessageAt.value_or(time);
        const bool clears = own || open;
        const int added = clears || shown ? 0 : 1;
        // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
        // parameters into its frame, while captures live in the lambda object, which is gone when
        // this method returns and the task is still running.
        auto mirror = [](DataLayer *data, LocalDbService *localDb, qint64 id, QString preview, QDateTime time,
                         bool clears, int added) -> QCoro::Task<> {
            QCoro::Task<> updating = data->updateConvLastMessage(id, preview, time, added);
            co_await std::move(updating);
            if (clears && localDb) {
                QCoro::Task<> clearing = localDb->clearConversationUnread(id);
                co_await std::move(clearing);
            }
            // The cached lists are dropped only after the stored row has the new message.
            QCoro::Task<> invalidating = data->invalidate(listPattern);
            co_await std::move(invalidating);
        };
        detach(mirror(data, _services.localDb, *conversationId, preview, shownTime, clears, added),
               QStringLiteral("mirror a new message"));
    }
}

void ConversationsNotifier::_handleFriendAcceptedChat(const QJsonObject &event)
{
    serverListChanged();
    std::optional<Conversation> conversation;
    const QJsonValue conversationValue = event.value(QStringLiteral("conversation"));
    // The id is checked before parsing, so an object without one ends in the reload below and not
    // as a row that no later event could find.
    if (conversationValue.isObject()
        && LenientJson::toOptionalInt(conversationValue.toObject().value(QStringLiteral("id")))) {
        try {
            conversation = Conversation::fromJson(conversationValue.toObject());
        } catch (...) {
            logLine(tag, QStringLiteral("friend_accepted_chat conversation unreadable: ") + currentExceptionText());
        }
    }
    const QJsonValue messageValue = event.value(QStringLiteral("message"));
    if (conversation && messageValue.isObject()) {
        // The conversation as sent is replaced only at the end of this block, so a message that
        // cannot be read leaves it usable.
        try {
            const Message message = Message::fromJson(messageValue.toObject());
            // Only the fields copied here survive: the ids, the other user, the message with its
            // time, and a fresh unread count. The rest takes its defaults.
            Conversation rebuilt;
            rebuilt.id = conversation->id;
            rebuilt.user1Id = conversation->user1Id;
            rebuilt.user2Id = conversation->user2Id;
            rebuilt.otherUser = conversation->otherUser;
            rebuilt.lastMessage = message;
            if (message.createdAt)
                rebuilt.lastMessageAt = asBeijing(*message.createdAt);
            // The greeting counts as one unread message unless the user sent it; with the user's
            // id unknown it counts as unread.
            rebuilt.unreadCount = !_currentUserId || *_currentUserId != message.senderId ? 1 : 0;
            conversation = rebuilt;
        } catch (...) {
            logLine(tag, QStringLiteral("friend_accepted_chat message unreadable: ") + currentExceptionText());
        }
    }
    if (!conversation) {
        startLoad();
        return;
    }
    QList<Conversation> list = state().conversations;
    const int index = indexOf(conversation->id);
    // A new conversation goes on top without sorting. A known one is replaced in place and the
    // list is sorted again, newest first; rows with equal times, such as two without any, keep
    // their order.
    if (index < 0) {
        list.prepend(*conversation);
    } else {
        list[index] = *conversation;
        // Without a time a conversation counts as of the epoch.
        const auto timeOf = [](const Conversation &c) {
            return c.lastMessageAt ? c.lastMessageAt->toMSecsSinceEpoch() : qint64{0};
        };
        std::stable_sort(list.begin(), list.end(),
                         [&timeOf](const Conversation &a, const Conversation &b) { return timeOf(a) > timeOf(b); });
    }
    setState(state().copyWith(std::move(list)));
    invalidateList();
}

void ConversationsNotifier::_handleMessageRecalledConv(const QJsonObject &event)
{
    const std::optional<qint64> messageId = strictId(event, QStringLiteral("message_id"));
    const std::optional<qint64> conversationId = strictId(event, QStringLiteral("conversation_id"));
    if (!messageId || !conversationId)
        return;
    const int index = indexOf(*conversationId);
    if (index < 0)
        return;
    Conversation changed = state().conversations.at(index);
    // Only the message shown in the row matters to this list; recalling an earlier one changes
    // nothing here.
    if (!changed.lastMessage || changed.lastMessage->id != *messageId)
        return;
    changed.lastMessage = changed.lastMessage->copyWith({.isRecalled = true});
    // The row keeps its time and its place. The current time is used only for a row without one,
    // since the local store is given a time in either case.
    const QDateTime time = changed.lastMessageAt.value_or(nowBeijing());
    QList<Conversation> list = state().conversations;
    list[index] = std::move(changed);
    setState(state().copyWith(std::move(list)));
    serverListChanged();
    if (DataLayer *data = _services.dataLayer)
        detach(data->updateConvLastMessage(*conversationId, recalledPreview, time, 0),
               QStringLiteral("mirror a recall"));
}

void ConversationsNotifier::_onSessionList(const QList<QJsonObject> &sessions)
{
    QJsonArray normalised;
    // Each session is taken by value, because it is rewritten before being stored. For example
    // {"id": 7, "partner": {"id": 3}} gains other_user {"id": 3}, partner_id 3 and conversation_id
    // 7; keys already present are not overwritten.
    for (QJsonObject session : sessions) {
        const QJsonValue partner = session.value(QStringLiteral("partner"));
        if (session.contains(QStringLiteral("partner")) && !session.contains(QStringLiteral("other_user"))) {
            session.insert(QStringLiteral("other_user"), partner);
            if (!session.contains(QStringLiteral("partner_id")))
                session.insert(QStringLiteral("partner_id"), partner.toObject().value(QStringLiteral("id")));
            if (!session.contains(QStringLiteral("conversation_id")))
                session.insert(QStringLiteral("conversation_id"), session.value(QStringLiteral("id")));
        }
        normalised.append(session);
    }
    QList<Conversation> conversations = shown(conversationsFrom(normalised));
    logLine(tag, QStringLiteral("session list pushed: %1 conversations").arg(conversations.size()));
    ++_loadGeneration; // a load that started earlier must not replace the pushed list
    setState(state().copyWith(conversations, false));
    DataLayer *data = _services.dataLayer;
    if (!data)
        return;
    detach(data->persistConversations(std::move(conversations)), QStringLiteral("persist the pushed list"));
    // Dropped first: the pattern also matches the list written next.
    auto store = [](QPointer<ConversationsNotifier> self, DataLayer *data, QJsonArray list,
                    quint64 changes) -> QCoro::Task<> {
        QCoro::Task<> invalidating = data->invalidate(listPattern);
        co_await std::move(invalidating);
        // cacheList() reads members, so the notifier must still exist after the wait.
        if (!self)
            co_return;
        QCoro::Task<> writing = self->cacheList(list, changes);
        co_await std::move(writing);
    };
    // The change count is taken now, so an event that arrives while the old entries are being
    // dropped stops this list from being written.
    detach(store(this, data, normalised, _serverListChanges), QStringLiteral("cache the pushed list"));
}

void ConversationsNotifier::setOnline(const QJsonValue &userIdValue, bool online)
{
    // A user who has no row leaves the state untouched, which also spares the keepShownList() run
    // that a state change sets off.
    const std::optional<qint64> userId = LenientJson::toOptionalInt(userIdValue);
    if (!userId)
        return;
    QList<Conversation> list = state().conversations;
    bool changed = false;
    for (Conversation &conversation : list) {
        if (conversation.otherUser && conversation.otherUser->id == *userId) {
            conversation.otherUser = conversation.otherUser->copyWith({.isOnline = online});
            changed = true;
        }
    }
    if (changed)
        setState(state().copyWith(std::move(list)));
}

// ---- The user's own actions ----

void ConversationsNotifier::clearConversationUnread(qint64 conversationId)
{
    const int index = indexOf(conversationId);
    if (index >= 0 && state().conversations.at(index).unreadCount >= 1) {
        QList<Conversation> list = state().conversations;
        list[index].unreadCount = 0;
        setState(state().copyWith(std::move(list)));
    }
    // Done even when the row is missing or already at zero: a list fetched or cached earlier may
    // still carry the old count and would bring it back.
    serverListChanged();
    invalidateList();
}

void ConversationsNotifier::onMessageSent(qint64 conversationId, const QString &content, const QString &messageType,
                                          const QDateTime &time)
{
    // Comes first because the load for an unlisted conversation must not be answered with a list
    // from before the message.
    serverListChanged();
    const int index = indexOf(conversationId);
    if (index < 0) {
        startLoad();
        return;
    }
    // No id is set, as the server's is not known here. isListed() draws no conclusion from such a
    // message, so the next one from the server is treated as new.
    Message last;
    last.conversationId = conversationId;
    last.content = content;
    last.messageType = messageTypeFromName(messageType);
    last.createdAt = time;
    Conversation changed = state().conversations.at(index);
    changed.lastMessageAt = time;
    changed.lastMessage = last;
    moveToTop(index, std::move(changed));
    if (DataLayer *data = _services.dataLayer) {
        auto mirror = [](DataLayer *data, qint64 id, QString preview, QDateTime time) -> QCoro::Task<> {
            QCoro::Task<> updating = data->updateConvLastMessage(id, preview, time, 0);
            co_await std::move(updating);
            QCoro::Task<> invalidating = data->invalidate(listPattern);
            co_await std::move(invalidating);
        };
        detach(mirror(data, conversationId, _formatPreview(content, messageType), time),
               QStringLiteral("mirror a sent message"));
    }
}

void ConversationsNotifier::upsertCommunityConversationPreview(qint64 conversationId, const QString &content,
                                                               const QString &messageType)
{
    serverListChanged();
    const int index = indexOf(conversationId);
    if (index < 0) {
        startLoad();
        return;
    }
    const QDateTime now = nowBeijing();
    Message last;
    last.conversationId = conversationId;
    last.senderId = _currentUserId.value_or(0);
    last.content = content;
    last.messageType = messageTypeFromName(messageType);
    // The content of an image or video message is also set as its mediaUrl, while other types
    // leave that field alone.
    if (last.messageType == MessageType::image || last.messageType == MessageType::video)
        last.mediaUrl = content;
    last.createdAt = now;
    Conversation changed = state().conversations.at(index);
    changed.lastMessageAt = now;
    changed.lastMessage = last;
    moveToTop(index, std::move(changed));
    invalidateList();
}

QCoro::Task<QList<qint64>> ConversationsNotifier::removeDirectConversationsWithUser(qint64 userId)
{
    QList<qint64> removed;
    QList<Conversation> kept;
    for (const Conversation &conversation : state().conversations) {
        // A community chat stays even if its other user is the one being removed.
        if (!conversation.isCommunity() && conversation.otherUser && conversation.otherUser->id == userId)
            removed.append(conversation.id);
        else
            kept.append(conversation);
    }
    if (removed.isEmpty())
        co_return removed;
    logLine(tag, QStringLiteral("removing %1 conversations with a blocked user").arg(removed.size()));
    // Built before kept is moved into the state below, and used only after the deletions.
    QJsonArray remaining;
    for (const Conversation &conversation : std::as_const(kept))
        remaining.append(conversation.toJson());
    setState(state().copyWith(std::move(kept)));
    serverListChanged(); // a reload must not bring them back from the kept answer
    // Taken after the call above has raised the counter. With the earlier value, say 4 against 5,
    // cacheList() would refuse the list made here; an event during the deletions still stops it.
    const quint64 changes = _serverListChanges;

    QPointer<ConversationsNotifier> self(this);
    // Copied to locals so that the loop goes on without touching members if the notifier is
    // destroyed during one of its waits.
    LocalDbService *localDb = _services.localDb;
    DataLayer *data = _services.dataLayer;
    for (const qint64 id : std::as_const(removed)) {
        if (localDb) {
            QCoro::Task<> deleting = localDb->deleteConversation(id);
            co_await std::move(deleting);
        }
        if (!data)
            continue;
        const QStringList keys{CacheKeys::msgWarmup(id), CacheKeys::msgRecent(id),
                               QStringLiteral("msg:*:%1:recent").arg(id)}; // the per-user copies too
        for (const QString &key : keys) {
            QCoro::Task<> invalidating = data->invalidate(key);
            co_await std::move(invalidating);
        }
    }
    if (self) {
        QCoro::Task<> writing = cacheList(remaining, changes);
        co_await std::move(writing);
    }
    // The ids are returned even if the notifier went away meanwhile, since they live in this
    // coroutine and not in the object.
    co_return removed;
}

// Replaces the whole set instead of adding to it. Rows of a user no longer in it do not reappear
// here; they come back with the next list from the server. Comparing sizes is enough to detect a
// change, because shown() only removes rows.
void ConversationsNotifier::hideConversationsWith(QSet<qint64> userIds)
{
    _hiddenUserIds = std::move(userIds);
    const QList<Conversation> kept = shown(state().conversations);
    if (kept.size() != state().conversations.size())
        setState(state().copyWith(kept));
}

// Filters whole lists from the cache, the local store, the server and the session push before they
// enter the state. Community chats and rows without another user pass through.
QList<Conversation> ConversationsNotifier::shown(QList<Conversation> conversations) const
{
    conversations.removeIf([this](const Conversation &conversation) {
        return !conversation.isCommunity() && conversation.otherUser
               && _hiddenUserIds.contains(conversation.otherUser->id);
    });
    return conversations;
}

// ---- Provider ----

const Provider<ConversationsNotifier::Services> conversationsServicesProvider([](Ref &) {
    // The notifier tests these callbacks and pointers before using them, so with this default set
    // it makes no request and no subscription.
    return ConversationsNotifier::Services{};
});

const StateNotifierProvider<ConversationsNotifier> conversationsProvider([](Ref &ref) {
    // The block list is read only if it has been built already, so creating this notifier does not
    // build it.
    auto notifier = std::make_unique<ConversationsNotifier>(ref.read(conversationsServicesProvider));
    // Later changes of the block list reach the list from the block list's side.
    if (ref.container().isBuilt(blockedUsersProvider))
        notifier->hideConversationsWith(ref.container().read(blockedUsersProvider).ids());
    return notifier;
});
