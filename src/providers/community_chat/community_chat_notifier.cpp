/*
 * Runs one community's chat by merging cached rows, server pages and live socket events into one
 * list and publishing it with setState. Opening subscribes first, then shows the cache, then
 * merges the newest page; the conversation id learned there is needed to join the room and to mark
 * it read. Rows not yet placed by the server wait in _outgoing and in an unsent store, and both
 * are told when a row turns up in server data. hasNewer and _showsWindow mark a list that ends
 * before the newest message: live rows are not added to it and it is not cached.
 */
#include "providers/community_chat/community_chat_notifier.h"

#include "platform/async/task_helpers.h"
#include "providers/auth/account_scope.h"
#include "providers/chat_room_state.h"
#include "providers/community_chat/community_chat_rows.h"
#include "providers/community_chat/community_chat_unsent.h"
#include "services/api/api_response_reader.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/realtime/websocket_service.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

// The rows a window around a message holds after it, when the server has them.
constexpr qsizetype rowsAfterTarget = 20;

// The rows the server placed, in list order.
QList<QJsonObject> placedRows(const QList<QJsonObject> &rows)
{
    // Rows still waiting on this device have no place in the server's order, so loadNewer must not
    // take one as the message to ask around.
    QList<QJsonObject> placed;
    for (const QJsonObject &row : rows)
        if (!CommunityChatRows::isUnsent(row) && CommunityChatRows::messageId(row))
            placed.append(row);
    return placed;
}

// Turns a task with a string result into one without, the form handed to startDetached. An
// exception still passes through.
QCoro::Task<> ignoreResult(QCoro::Task<QString> task)
{
    co_await std::move(task);
}

} // namespace

// The outgoing queue calls back into sendWaiting with the client id of the row whose turn it is.
// The clock is dereferenced here, so it must be set in the services.
CommunityChatNotifier::CommunityChatNotifier(qint64 communityId, Services services)
    : StateNotifier(CommunityChatState{}), _communityId(communityId), _services(std::move(services)),
      _outgoing(new CommunityChatOutgoing([this](QString clientMsgId) { return sendWaiting(std::move(clientMsgId)); },
                                          *_services.clock, this))
{
}

// QObject drops connections only in its own destructor, when the members of this class are already
// gone. Cutting them here keeps an event from reaching a partly destroyed notifier; after dispose
// the list is empty.
CommunityChatNotifier::~CommunityChatNotifier()
{
    for (const QMetaObject::Connection &connection : std::as_const(_subscriptions))
        QObject::disconnect(connection);
}

void CommunityChatNotifier::open()
{
    // Subscribing comes before loading, so a message that arrives while the first page is on its
    // way is not missed. Each call connects the handlers anew, so open is meant to run once.
    subscribe();
    startDetached(loadMessages(), QStringLiteral("[CommunityChat] load"));
    startDetached(loadMembersForHeader(), QStringLiteral("[CommunityChat] members"));
}

void CommunityChatNotifier::endWithAccountOf(ProviderContainer &container)
{
    _accountEnd = whenAccountEnds(container, [this] { endSession(); });
}

void CommunityChatNotifier::endSession()
{
    // Set before dispose, because tasks that are still running look at this flag before they write
    // to the cache or the unsent store.
    _accountEnded = true;
    dispose();
}

void CommunityChatNotifier::subscribe()
{
    WebSocketService *ws = _services.webSocket;
    _subscriptions << connect(ws, &WebSocketService::messageStream, this,
                              [this](const QJsonObject &event) { appendRealtimeMessage(event); });
    _subscriptions << connect(ws, &WebSocketService::communityPresenceStream, this,
                              [this](const QJsonObject &payload) { applyCommunityPresence(payload); });
    _subscriptions << connect(ws, &ChatMessageChannel::connectionStream, this,
                              &CommunityChatNotifier::onConnectionChanged);
    // A signal sent before the connects above is lost, so the present connection state is read by
    // hand.
    CommunityChatState next = state();
    next.connected = ws->isConnected();
    setState(next);
}

void CommunityChatNotifier::onConnectionChanged(bool connected)
{
    if (!mounted())
        return;
    CommunityChatState next = state();
    next.connected = connected;
    setState(next);
    if (!connected)
        return;
    // The server forgets the room with the connection: join it again on every new one.
    if (state().conversationId)
        _services.webSocket->joinConversation(*state().conversationId);
    _outgoing->resume();
    // Who is online changed unseen while the connection was down.
    startDetached(loadMembersForHeader(), QStringLiteral("[CommunityChat] members"));
}

void CommunityChatNotifier::dispose()
{
    // A second call ends here. Otherwise the room is left and the queue stopped first, while the
    // conversation id can still be read from the state, and the base class is disposed last.
    if (!mounted())
        return;
    if (state().conversationId)
        _services.webSocket->leaveConversation(*state().conversationId);
    ChatRoomState::leave(this);
    _outgoing->stop();
    for (const QMetaObject::Connection &connection : std::as_const(_subscriptions))
        QObject::disconnect(connection);
    _subscriptions.clear();
    StateNotifier::dispose();
}

void CommunityChatNotifier::setOnScreen(bool onScreen)
{
    // Remembered even when the conversation is not known yet: loadMessages reads it once the id
    // arrives and registers the room then.
    _onScreen = onScreen;
    if (!onScreen)
        ChatRoomState::leave(this);
    else if (state().conversationId && mounted())
        ChatRoomState::setConversation(*state().conversationId, this);
}

void CommunityChatNotifier::releaseWhenIdle()
{
    _released = true;
    // Without a parent, the notifier is not destroyed along with it while coroutines still use its
    // members. Deletion is scheduled right here only when none is running.
    setParent(nullptr);
    if (_running == 0)
        deleteLater();
}

// ---- Opening ----

QCoro::Task<> CommunityChatNotifier::loadMessages()
{
    // Lives in the coroutine's frame, so it lasts through every wait until the task ends.
    Busy busy(this);
    CommunityChatState next = state();
    // Only an empty chat shows as loading; a reload keeps its rows on show without the flag.
    next.isLoading = next.messages.isEmpty();
    setState(next);
    // Awaited before the request is made, so the server's page is merged into the cached rows and
    // cannot be overwritten by them.
    auto cached = loadCachedMessages();
    co_await std::move(cached);
    try {
        auto request = _services.getChat(_communityId, std::nullopt);
        const RawApiResponse answer = co_await std::move(request);
        if (answer.data && answer.data->isObject() && mounted()) {
            const QJsonObject data = answer.data->toObject();
            const QJsonValue conversation = data.value(QLatin1String("conversation"));
            if (conversation.isObject()) {
                // learnConversation keeps an id it already has, so a later load, such as one from
                // returnToNewest, finds this false and does not join the room or mark it read
                // again.
                const bool firstTime = !state().conversationId;
                learnConversation(conversation);
                if (firstTime && state().conversationId) {
                    _services.webSocket->joinConversation(*state().conversationId);
                    if (_onScreen)
                        ChatRoomState::setConversation(*state().conversationId, this);
                    auto marking = _markConversationRead();
                    co_await std::move(marking);
                }
                if (state().conversationId) {
                    auto written = writeToCache(CacheKeys::communityChatConversation(_communityId), conversation);
                    co_await std::move(written);
                }
            }
            const QJsonValue messages = data.value(QLatin1String("messages"));
            // The waits above gave dispose a chance to run, so mounted is asked again. The state
            // is read afresh too, because live messages may have joined the list meanwhile.
            if (messages.isArray() && mounted()) {
                next = state();
                const QList<QJsonObject> page = CommunityChatRows::mapsOf(messages);
                // Runs while `next` still holds the waiting rows. Those the page already contains
                // leave the queue and the unsent store, so they are not sent a second time.
                confirmed(CommunityChatUnsent::confirmedBy(next.messages, page));
                next.messages = CommunityChatRows::mergeServerMessages(next.messages, page, true);
                // Only a JSON true counts; a missing field, null or the number 1 means there is no
                // more.
                next.hasMore = data.value(QLatin1String("has_more")) == QJsonValue(true);
                // Where loadMoreHistory goes on from. Without an id here it returns false at once.
                next.oldestMessageId =
                    next.messages.isEmpty() ? std::nullopt : CommunityChatRows::messageId(next.messages.first());
                next.hasNewer = false;
                // Has to be false before writeMessagesCache is called, which otherwise returns
                // without writing.
                _showsWindow = false;
                setState(next);
                auto written = writeMessagesCache();
                co_await std::move(written);
            }
        }
    } catch (...) {
        // The cached rows (or the empty chat) stay; the user can reopen.
    }
    // Reached after a failure too, so the loading flag does not stay on and waiting rows are
    // queued even when the server gave no answer.
    if (mounted()) {
        next = state();
        next.isLoading = false;
        setState(next);
        // Once the newest page had its say on what the server holds already.
        queueWaitingRows();
    }
}

QCoro::Task<> CommunityChatNotifier::loadCachedMessages()
{
    Busy busy(this);
    try {
        // The fetcher passed in yields only a null value, so this step asks the server for
        // nothing; loadMessages makes the real request.
        auto query = _services.dataLayer->query(CacheKeys::communityChatRecent(_communityId),
                                                []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); });
        const QueryResult cached = co_await std::move(query);
        auto loading = _services.dataLayer->loadUnsentCommunityRows(_communityId);
        const QList<QJsonObject> kept = co_await std::move(loading);
        const QList<QJsonObject> cachedRows = CommunityChatRows::mapsOf(cached.data);
        // Only the unsent store is cleaned here, not the queue: on opening, the kept rows reach
        // the queue at the end of loadMessages.
        forgetUnsent(CommunityChatUnsent::confirmedBy(kept, cachedRows));
        const QList<QJsonObject> rows = CommunityChatUnsent::atOpening(cachedRows, kept);
        // With nothing cached the loading flag stays on until the server has answered.
        if (!rows.isEmpty() && mounted()) {
            CommunityChatState next = state();
            next.messages = rows;
            next.isLoading = false;
            setState(next);
        }
    } catch (...) {
        // A cache that cannot be read is the same as an empty one.
    }
}

void CommunityChatNotifier::learnConversation(const QJsonValue &conversation)
{
    if (state().conversationId)
        return;
    const QJsonObject map = conversation.toObject();
    // "conversation_id" goes before "id": with 12 and 3 the result is 12, with null and 3 it is 3.
    // A value that cannot be parsed leaves the conversation unknown, so the room is not joined.
    QJsonValue id = map.value(QLatin1String("conversation_id"));
    if (id.isUndefined() || id.isNull())
        id = map.value(QLatin1String("id"));
    if (const std::optional<qint64> parsed = CommunityChatRows::parseInt(id)) {
        CommunityChatState next = state();
        next.conversationId = parsed;
        setState(next);
    }
}

QCoro::Task<> CommunityChatNotifier::_markConversationRead()
{
    Busy busy(this);
    const std::optional<qint64> conversationId = state().conversationId;
    if (!conversationId)
        co_return;
    // Over the socket the mark is sent off without waiting for its result. Without a connection
    // the request is awaited, and a failure of it is swallowed.
    if (_services.webSocket->isConnected()) {
        startDetached(ignoreResult(_services.webSocket->markConversationRead(*conversationId)),
                      QStringLiteral("[CommunityChat] read mark"));
    } else {
        try {
            auto request = _services.markRead(*conversationId);
            co_await std::move(request);
        } catch (...) {
            // The unread count is cleared below all the same.
        }
    }
    if (mounted() && _services.clearUnread)
        _services.clearUnread(*conversationId);
}

// ---- History and jumps ----

QCoro::Task<bool> CommunityChatNotifier::loadMoreHistory()
{
    Busy busy(this);
    // The flag is set before the first wait, so a second call during a running one ends here.
    // Without an oldest id there is no point to ask from.
    if (state().isLoadingMore || !state().hasMore || !state().oldestMessageId)
        co_return false;
    CommunityChatState next = state();
    next.isLoadingMore = true;
    setState(next);
    bool inserted = false;
    try {
        auto request = _services.getChat(_communityId, state().oldestMessageId);
        const RawApiResponse answer = co_await std::move(request);
        const QJsonObject data = answer.data && answer.data->isObject() ? answer.data->toObject() : QJsonObject();
        const QJsonValue messages = data.value(QLatin1String("messages"));
        if (messages.isArray() && mounted()) {
            const QList<QJsonObject> page = CommunityChatRows::mapsOf(messages);
            next = state();
            if (page.isEmpty()) {
                // An empty page is the end of the history, whatever "has_more" says.
                next.hasMore = false;
                setState(next);
            } else {
                // Built from the rows listed when the answer arrived, live ones included. If the
                // page brings 5, 6 and 7 and 7 is listed, only 5 and 6 are added; a row without an
                // identity cannot be compared and is added as well.
                QSet<QString> listed;
                for (const QJsonObject &row : std::as_const(next.messages))
                    if (const std::optional<QString> identity = CommunityChatRows::messageIdentity(row))
                        listed.insert(*identity);
                QList<QJsonObject> older;
                for (const QJsonObject &row : page) {
                    const std::optional<QString> identity = CommunityChatRows::messageIdentity(row);
                    if (!identity || !listed.contains(*identity))
                        older.append(row);
                }
                inserted = !older.isEmpty();
                next.messages = older + next.messages;
                CommunityChatRows::sortByTime(next.messages);
                next.hasMore = data.value(QLatin1String("has_more")) == QJsonValue(true);
                // The list has a first row here: a page that is not empty either added rows or
                // matched listed ones.
                next.oldestMessageId = CommunityChatRows::messageId(next.messages.first());
                setState(next);
                auto written = writeMessagesCache();
                co_await std::move(written);
            }
        }
    } catch (...) {
        inserted = false; // the list stays as it was; the entry can be tapped again
    }
    if (mounted()) {
        next = state();
        next.isLoadingMore = false;
        setState(next);
    }
    co_return inserted;
}

QCoro::Task<bool> CommunityChatNotifier::jumpToMessage(qint64 messageId)
{
    Busy busy(this);
    CommunityChatState next = state();
    // A message that is already listed only needs the highlight and no request.
    for (const QJsonObject &row : std::as_const(next.messages)) {
        if (CommunityChatRows::messageId(row) == messageId) {
            next.highlightedMessageId = messageId;
            setState(next);
            co_return true;
        }
    }
    next.isLoading = true;
    setState(next);
    bool found = false;
    try {
        auto request = _services.getMessagesAround(_communityId, messageId);
        const RawApiResponse answer = co_await std::move(request);
        const QJsonObject data = answer.data && answer.data->isObject() ? answer.data->toObject() : QJsonObject();
        QList<QJsonObject> window = CommunityChatRows::mapsOf(data.value(QLatin1String("messages")));
        CommunityChatRows::sortByTime(window);
        qsizetype rowsAfter = 0;
        // Counts the rows behind the target. `found` is still false when the target itself is met,
        // so it is not counted: for rows 8, 9, 10, 11 and target 9 the result is 2.
        for (const QJsonObject &row : std::as_const(window)) {
            if (found)
                ++rowsAfter;
            found = found || CommunityChatRows::messageId(row) == messageId;
        }
        if (found && mounted()) {
            next = state();
            // Unsent rows of this device stay; the window is not the newest page, so it is not cached.
            confirmed(CommunityChatUnsent::confirmedBy(next.messages, window));
            next.messages = CommunityChatRows::mergeServerMessages(next.messages, window);
            next.hasMore = data.value(QLatin1String("has_more_before")) == QJsonValue(true);
            // Taken from the window, because the first row of the merged list could be an unsent
            // one the server does not know. The window cannot be empty, as the target was found in
            // it.
            next.oldestMessageId = CommunityChatRows::messageId(window.first());
            next.highlightedMessageId = messageId;
            next.isLoading = false;
            // A full page after the target may stop short of the newest message.
            next.hasNewer = rowsAfter >= rowsAfterTarget;
            // With 20 rows behind the target the list counts as a window and stays out of the
            // cache; with 19 it is taken to reach the newest message and is cached.
            _showsWindow = next.hasNewer;
            setState(next);
            if (!_showsWindow) {
                auto written = writeMessagesCache();
                co_await std::move(written);
            }
        }
    } catch (...) {
        found = false;
    }
    // On success the flag is already off. This is for a failed request or a window without the
    // target, where the rows shown before stay.
    if (mounted() && state().isLoading) {
        next = state();
        next.isLoading = false;
        setState(next);
    }
    co_return found;
}

QCoro::Task<bool> CommunityChatNotifier::loadNewer()
{
    Busy busy(this);
    const QList<QJsonObject> placed = placedRows(state().messages);
    const std::optional<qint64> newestId =
        placed.isEmpty() ? std::nullopt : CommunityChatRows::messageId(placed.last());
    // Asks only from a list that ends early, and only once at a time. The anchor is the last
    // placed row, so an unsent row at the end does not get in the way.
    if (state().isLoadingNewer || !state().hasNewer || !newestId)
        co_return false;
    CommunityChatState next = state();
    next.isLoadingNewer = true;
    setState(next);
    bool added = false;
    try {
        auto request = _services.getMessagesAround(_communityId, *newestId);
        const RawApiResponse answer = co_await std::move(request);
        const QJsonObject data = answer.data && answer.data->isObject() ? answer.data->toObject() : QJsonObject();
        QList<QJsonObject> page = CommunityChatRows::mapsOf(data.value(QLatin1String("messages")));
        CommunityChatRows::sortByTime(page);
        // The answer surrounds the newest known message, and only what follows it is new: with 30
        // known, a page from 28 to 33 gives 31, 32 and 33. If 30 is not in the page, nothing is
        // merged and hasNewer stays set.
        const auto at = std::find_if(page.cbegin(), page.cend(), [&newestId](const QJsonObject &row) {
            return CommunityChatRows::messageId(row) == newestId;
        });
        if (at != page.cend() && mounted()) {
            const QList<QJsonObject> newer(at + 1, page.cend());
            next = state();
            confirmed(CommunityChatUnsent::confirmedBy(next.messages, newer));
            // The rows already placed are handed in again in front of the newer ones, so the merge
            // is given the whole server side of the list and not just its new end.
            next.messages = CommunityChatRows::mergeServerMessages(next.messages, placedRows(next.messages) + newer);
            // Fewer than 20 newer rows mean the end is reached. From then on live messages are
            // added again and the list may be cached.
            next.hasNewer = newer.size() >= rowsAfterTarget;
            _showsWindow = next.hasNewer;
            added = !newer.isEmpty();
            setState(next);
            if (!_showsWindow) {
                auto written = writeMessagesCache();
                co_await std::move(written);
            }
        }
    } catch (...) {
        added = false; // the window stays; the next scroll to its end asks again
    }
    if (mounted()) {
        next = state();
        next.isLoadingNewer = false;
        setState(next);
    }
    co_return added;
}

QCoro::Task<> CommunityChatNotifier::returnToNewest()
{
    Busy busy(this);
    if (!state().hasNewer)
        co_return;
    // loadMessages clears hasNewer once it has merged the newest page; if its request fails,
    // hasNewer stays as it was and this can be called again.
    auto loading = loadMessages();
    co_await std::move(loading);
}

void CommunityChatNotifier::clearHighlight()
{
    if (!state().highlightedMessageId)
        return;
    CommunityChatState next = state();
    next.highlightedMessageId.reset();
    setState(next);
}

// ---- Members ----

QCoro::Task<> CommunityChatNotifier::loadMembersForHeader()
{
    Busy busy(this);
    // Opening the chat and a new connection both start this task; while one is running, the other
    // ends here.
    if (state().isLoadingMembers)
        co_return;
    CommunityChatState next = state();
    next.isLoadingMembers = true;
    setState(next);
    try {
        auto fetch = fetchMembers();
        QList<CommunityMember> members = co_await std::move(fetch);
        next = state();
        next.members = std::move(members);
        setState(next);
    } catch (...) {
        // The header counts nobody online; the pickers ask again.
    }
    if (mounted()) {
        next = state();
        next.isLoadingMembers = false;
        setState(next);
    }
}

// A failed request is thrown to the caller: loadMembersForHeader swallows it, ensureMembersLoaded
// passes it on.
QCoro::Task<QList<CommunityMember>> CommunityChatNotifier::fetchMembers()
{
    Busy busy(this);
    auto request = _services.getMembers(_communityId);
    const RawApiResponse answer = co_await std::move(request);
    QList<CommunityMember> members;
    for (const QJsonValue &item : CommunityChatRows::memberItems(answer.data.value_or(QJsonValue()))) {
        if (!item.isObject())
            continue;
        try {
            members.append(ApiResponseReader::recordFrom<CommunityMember>(item));
        } catch (const std::exception &) {
            // One unreadable member does not hide the others.
        }
    }
    co_return members;
}

QCoro::Task<> CommunityChatNotifier::ensureMembersLoaded()
{
    Busy busy(this);
    // A list that is there is used as it is, however old; only an empty one is fetched.
    if (!state().members.isEmpty())
        co_return;
    auto fetch = fetchMembers();
    QList<CommunityMember> members = co_await std::move(fetch);
    CommunityChatState next = state();
    next.members = std::move(members);
    setState(next);
}

// ---- Live events ----

void CommunityChatNotifier::appendRealtimeMessage(const QJsonObject &event)
{
    if (event.value(QLatin1String("event")).toString() != QLatin1String("new_message"))
        return;
    // The row is looked for under "message", then under "data", and else the event itself is the
    // row. A null counts as absent.
    QJsonValue rowValue = event.value(QLatin1String("message"));
    if (rowValue.isUndefined() || rowValue.isNull())
        rowValue = event.value(QLatin1String("data"));
    if (rowValue.isUndefined() || rowValue.isNull())
        rowValue = event;
    if (!rowValue.isObject())
        return;
    const QJsonObject row = rowValue.toObject();
    // The event's own field goes before the row's, so an id is found whether it was put outside or
    // inside the row.
    const auto fromEventOrRow = [&](const char *key) {
        const QJsonValue value = event.value(QLatin1String(key));
        return CommunityChatRows::parseInt(value.isUndefined() || value.isNull() ? row.value(QLatin1String(key))
                                                                                 : value);
    };
    // Once the conversation is known, its id alone decides. Before that the community id does, so
    // messages that come in ahead of the first answer are still taken.
    if (const std::optional<qint64> mine = state().conversationId) {
        if (fromEventOrRow("conversation_id") != mine)
            return;
    } else if (fromEventOrRow("community_id") != _communityId) {
        return;
    }
    if (!mounted())
        return;
    // A window that ends before the newest message gets it with its next page down.
    if (!state().hasNewer) {
        replaceOptimisticOrAppend(row);
        startDetached(writeMessagesCache(), QStringLiteral("[CommunityChat] cache"));
    }
    // The preview moves even if the row was left out of the list above. A media address is passed
    // on in place of the text when there is one.
    const QString media = CommunityChatRows::text(row.value(QLatin1String("media_url")));
    syncPreview(media.isEmpty() ? CommunityChatRows::text(row.value(QLatin1String("content"))) : media,
                CommunityChatRows::messageType(row));
}

void CommunityChatNotifier::applyCommunityPresence(const QJsonObject &payload)
{
    const std::optional<qint64> communityId = CommunityChatRows::parseInt(payload.value(QLatin1String("community_id")));
    const std::optional<qint64> userId = CommunityChatRows::parseInt(payload.value(QLatin1String("user_id")));
    const QJsonValue online = payload.value(QLatin1String("is_online"));
    // A missing community id compares unequal to ours, so such an event is dropped too.
    if (communityId != _communityId || !userId || !online.isBool() || !mounted())
        return;
    CommunityChatState next = state();
    for (CommunityMember &member : next.members) {
        if (member.userId != *userId)
            continue;
        // Without a user record there is nowhere to keep the flag, and an unchanged flag is not
        // worth publishing.
        if (!member.user || member.user->isOnline == online.toBool())
            return;
        User::Changes changes;
        changes.isOnline = online.toBool();
        member = member.copyWith(member.user->copyWith(changes));
        setState(next);
        return;
    }
}

void CommunityChatNotifier::syncPreview(const QString &text, const QString &type)
{
    // The callback may be unset. After the account has ended it is not called, so a late message
    // cannot change the preview of the next account.
    if (_services.syncPreview && !_accountEnded)
        _services.syncPreview(state().conversationId, text, type);
}

// ---- The row list ----

void CommunityChatNotifier::replaceOptimisticOrAppend(const QJsonObject &row, std::optional<qint64> optimisticId)
{
    // A row has one of three fates: it is ignored if its identity is already listed, it takes the
    // place of the waiting row it belongs to, or it is appended.
    QList<QJsonObject> rows = state().messages;
    if (const std::optional<QString> identity = CommunityChatRows::messageIdentity(row))
        for (const QJsonObject &listed : std::as_const(rows))
            if (CommunityChatRows::messageIdentity(listed) == identity)
                return;
    qsizetype target = -1;
    for (qsizetype i = 0; i < rows.size() && target < 0; ++i) {
        // A caller that knows the waiting row's id gets exactly that row. Without the id, as for a
        // live event, the two rows are compared with each other, and the first match wins.
        const bool matches = optimisticId ? CommunityChatRows::messageId(rows[i]) == optimisticId
                                          : CommunityChatRows::isMatchingOptimistic(rows[i], row);
        if (matches)
            target = i;
    }
    if (target >= 0) {
        // Must come before the next line, which overwrites the waiting row that confirmedBy needs
        // for the comparison.
        confirmed(CommunityChatUnsent::confirmedBy({rows[target]}, {row}));
        rows[target] = row;
    } else {
        rows.append(row);
    }
    // Needed after a replacement too, since the server's row may carry another time than the
    // waiting one.
    CommunityChatRows::sortByTime(rows);
    setMessages(std::move(rows));
}

void CommunityChatNotifier::queueWaitingRows()
{
    // Only rows with the status "sending" go to the queue; rows with another status stay listed
    // but are not sent from here.
    for (const QJsonObject &row : state().messages)
        if (row.value(QLatin1String("status")) == QLatin1String("sending"))
            _outgoing->enqueue(CommunityChatUnsent::clientMsgId(row));
}

void CommunityChatNotifier::setMessages(QList<QJsonObject> messages)
{
    CommunityChatState next = state();
    next.messages = std::move(messages);
    setState(next);
}

QCoro::Task<> CommunityChatNotifier::writeMessagesCache()
{
    Busy busy(this);
    // At the next opening the cached rows are shown as the newest ones, so a list that ends
    // earlier must not be stored.
    if (_showsWindow)
        co_return;
    // The rows and the conversation id are copied before the first wait, so both cache entries get
    // the same list even if the state changes in between.
    QJsonArray rows;
    for (const QJsonObject &row : state().messages)
        rows.append(row);
    const std::optional<qint64> conversationId = state().conversationId;
    auto community = writeToCache(CacheKeys::communityChatRecent(_communityId), rows);
    co_await std::move(community);
    if (conversationId) {
        auto conversation = writeToCache(CacheKeys::msgRecent(*conversationId), rows);
        co_await std::move(conversation);
    }
}

// The cache is the signed-in account's: once this chat's account has
// signed out, its rows must not land in the next account's.
QCoro::Task<> CommunityChatNotifier::writeToCache(QString key, QJsonValue value)
{
    if (_accountEnded)
        co_return;
    auto writing = _services.dataLayer->write(key, value);
    co_await std::move(writing);
}

// loadCachedMessages reads these rows back, so a message that was not sent is still there when the
// chat is opened again.
void CommunityChatNotifier::keepUnsent(const QJsonObject &row)
{
    if (!_accountEnded)
        startDetached(_services.dataLayer->keepUnsentCommunityRow(_communityId, row),
                      QStringLiteral("[CommunityChat] keep unsent"));
}

void CommunityChatNotifier::confirmed(const QStringList &clientMsgIds)
{
    // A row could be sent again from two places, the stored copy at the next opening and the queue
    // now, so both have to drop it.
    forgetUnsent(clientMsgIds);
    for (const QString &clientMsgId : clientMsgIds)
        _outgoing->confirmed(clientMsgId);
}

void CommunityChatNotifier::forgetUnsent(const QStringList &clientMsgIds)
{
    // The stored rows are left alone once the account has ended, even if a task still running
    // learns that one of them arrived.
    if (_accountEnded)
        return;
    for (const QString &clientMsgId : clientMsgIds)
        startDetached(_services.dataLayer->forgetUnsentCommunityRow(clientMsgId),
                      QStringLiteral("[CommunityChat] forget sent"));
}

void CommunityChatNotifier::announce(const QString &text)
{
    if (mounted())
        Q_EMIT notice(text);
}
