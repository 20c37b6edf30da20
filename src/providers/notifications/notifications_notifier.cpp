#include "providers/notifications/notifications_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/json/json_errors.h"
#include "platform/json/json_number.h"
#include "platform/json/json_text.h"
#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/blocking/blocking_providers.h"
#include "services/cache/data_layer.h"
#include "services/realtime/websocket_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

const QString NotificationsNotifier::firstPageKey = QStringLiteral("notif:list:1");
const QString NotificationsNotifier::keptCountKey = QStringLiteral("badge:notifications");

namespace {

const QString notificationsTag = QStringLiteral("Notifications");
const QString messageType = QStringLiteral("message");
const QString timedOutText = QStringLiteral("网络请求超时，请下拉重试");
constexpr std::chrono::seconds cacheReadLimit{2};
constexpr std::chrono::seconds pageWaitLimit{25};
constexpr std::chrono::seconds requestLimit{20};

QCoro::Task<QJsonValue> nothing()
{
    co_return QJsonValue();
}

// Text data is decodedPayload first; text that does not decode to a map or list is null.
QJsonValue decodedPayload(const QJsonValue &data)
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

int clampedCount(qint64 count)
{
    return int(std::clamp<qint64>(count, 0, INT_MAX));
}

// A count in a frame: an integer as is, a real cut toward zero, anything else
// through its text; absent when none of these reads.
std::optional<qint64> frameCount(const QJsonValue &value)
{
    if (isJsonInteger(value))
        return value.toInteger();
    if (value.isDouble())
        return wholeInt64(std::trunc(value.toDouble()));
    return parseIntegerText(LenientJson::toOptionalText(value).value_or(QString()));
}

QList<AppNotification> withoutMessages(QList<AppNotification> notifications)
{
    notifications.removeIf([](const AppNotification &n) { return n.type == messageType; });
    return notifications;
}

// Throws JsonTypeError on an entry the record reader refuses.
QList<AppNotification> notificationsFrom(const QJsonArray &items)
{
    QList<AppNotification> notifications;
    for (const QJsonValue &item : items)
        notifications.append(AppNotification::fromJson(item.toObject()));
    return withoutMessages(std::move(notifications));
}

int unreadIn(const QList<AppNotification> &notifications)
{
    return int(std::count_if(notifications.cbegin(), notifications.cend(),
                             [](const AppNotification &n) { return !n.isRead; }));
}

// The next page once `count` notifications are shown: a partly filled last
// page is asked for again, and what it repeats is left out when appended.
int pageAfter(qsizetype count)
{
    return int(count / NotificationsNotifier::pageSize) + 1;
}

// What the server's page said beside its list, remembered for the state.
struct PageExtras {
    QJsonValue hasMore;
    QJsonValue unreadCount;
};

// The page's list; an unusable or missing answer is null and is not cached.
QCoro::Task<QJsonValue> fetchPage(std::function<QCoro::Task<RawApiResponse>(int)> getNotifications, int page,
                                  std::shared_ptr<PageExtras> extras, Clock *clock)
{
    QCoro::Task<RawApiResponse> asking =
        withTimeout(getNotifications(page), requestLimit, QStringLiteral("notifications page"), *clock);
    const RawApiResponse response = co_await std::move(asking);
    if (!response.success || !response.data)
        co_return QJsonValue();
    const QJsonObject data = decodedPayload(*response.data).toObject();
    extras->hasMore = data.value(QLatin1String("has_more"));
    extras->unreadCount = data.value(QLatin1String("unread_count"));
    const QJsonValue list = data.value(QLatin1String("notifications"));
    co_return list.isUndefined() ? QJsonValue(QJsonArray()) : list;
}

// The page, or the error that ended the query: only the outer limit may
// count as "no answer", so the query's own failures travel as a value.
struct PageOutcome {
    QJsonValue data;
    std::exception_ptr error;
};

QCoro::Task<PageOutcome> queryPage(DataLayer *data, QString key, DataLayer::Fetch fetch, bool force)
{
    try {
        QCoro::Task<QueryResult> querying = data->query(std::move(key), std::move(fetch), force);
        const QueryResult result = co_await std::move(querying);
        co_return PageOutcome{result.data, nullptr};
    } catch (...) {
        co_return PageOutcome{QJsonValue(), std::current_exception()};
    }
}

std::optional<bool> strictHasMore(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw JsonTypeError("has_more is not a boolean");
    return value.toBool();
}

std::optional<int> strictUnreadCount(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!isJsonInteger(value))
        throw JsonTypeError("unread_count is not an integer");
    return clampedCount(value.toInteger());
}

} // namespace

NotificationsNotifier::NotificationsNotifier(Services services)
    : StateNotifier<NotificationsState>(NotificationsState::initial()), _services(std::move(services)),
      _keptCount(_services.dataLayer, keptCountKey, _services.clock ? *_services.clock : Clock::system())
{
    if (!_services.clock)
        _services.clock = &Clock::system();
    if (WebSocketService *ws = _services.webSocket) {
        _subscriptions << connect(ws, &WebSocketService::notificationStream, this,
                                  [this](const QJsonObject &event) { _onWsNotification(event); });
        // What changed while the channel was down reached nobody: the count is asked again.
        _subscriptions << connect(ws, &WebSocketService::connectionStream, this, [this](bool connected) {
            if (connected)
                askServerCount(QStringLiteral("[Notifications] count after reconnect"));
        });
    }
    startDetached(_loadCached(), QStringLiteral("[Notifications] cached list"));
    if (DataLayer *data = _services.dataLayer)
        _subscriptions << connect(data, &DataLayer::changes, this, [this](const QString &key) { onDataChange(key); });
}

void NotificationsNotifier::dispose()
{
    for (const QMetaObject::Connection &subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    StateNotifier<NotificationsState>::dispose();
}

void NotificationsNotifier::onDataChange(const QString &key)
{
    if (key == DataLayer::logoutEvent)
        _reset();
    else if (key == firstPageKey)
        startDetached(_loadCached(), QStringLiteral("[Notifications] cached list"));
}

void NotificationsNotifier::_reset()
{
    _serverCounted = false;
    setState(NotificationsState::initial());
}

QCoro::Task<> NotificationsNotifier::_loadCached()
{
    DataLayer *data = _services.dataLayer;
    if (!data || !state().isInitialLoading || _restoring)
        co_return;
    _restoring = true;
    QPointer<NotificationsNotifier> self(this);
    QCoro::Task<std::optional<QJsonValue>> readingCount = _keptCount.read();
    const std::optional<QJsonValue> keptCount = co_await std::move(readingCount);
    if (!self)
        co_return;
    std::optional<QList<AppNotification>> restored;
    try {
        QCoro::Task<QueryResult> reading = withTimeout(data->query(firstPageKey, [] { return nothing(); }),
                                                       cacheReadLimit, firstPageKey, *_services.clock);
        const QueryResult cached = co_await std::move(reading);
        if (self && cached.data.isArray())
            restored = shown(notificationsFrom(cached.data.toArray()));
    } catch (...) {
        // A slow or unreadable cache only means the list waits for the server.
    }
    if (!self)
        co_return;
    _restoring = false;
    const std::optional<qint64> kept = keptCount ? LenientJson::toOptionalInt(*keptCount) : std::nullopt;
    showRestored(restored, kept ? std::optional<int>(clampedCount(*kept)) : std::nullopt);
}

// The count stays the server's: one it sent in this run, else the one kept
// from the last, so that a list short of hidden or settled notifications does
// not lower it. The list's own count only stands in when none was kept.
void NotificationsNotifier::showRestored(const std::optional<QList<AppNotification>> &restored,
                                         std::optional<int> keptCount)
{
    std::optional<int> count = _serverCounted ? std::optional<int>(state().unreadCount) : keptCount;
    if (!restored) {
        if (count)
            setState(state().copyWith({.unreadCount = *count}));
        return;
    }
    const qsizetype size = restored->size();
    setState(state().copyWith({.notifications = *restored,
                               .page = pageAfter(size),
                               .hasMore = size >= pageSize,
                               .isLoading = false,
                               .isInitialLoading = false,
                               .unreadCount = count.value_or(unreadIn(*restored))}));
}

QCoro::Task<> NotificationsNotifier::loadNotifications(bool refresh)
{
    if (refresh)
        setState(state().copyWith({.page = 1, .hasMore = true}));
    if (!state().hasMore && !refresh)
        co_return;
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    const int page = state().page;
    QPointer<NotificationsNotifier> self(this);
    try {
        auto extras = std::make_shared<PageExtras>();
        QJsonValue data;
        if (DataLayer *layer = _services.dataLayer; layer && _services.getNotifications) {
            DataLayer::Fetch fetch = [get = _services.getNotifications, page, extras, clock = _services.clock] {
                return fetchPage(get, page, extras, clock);
            };
            const QString key = QStringLiteral("notif:list:") + QString::number(page);
            QCoro::Task<PageOutcome> querying =
                withTimeout(queryPage(layer, key, std::move(fetch), refresh), pageWaitLimit, key, *_services.clock);
            PageOutcome outcome;
            try {
                outcome = co_await std::move(querying);
            } catch (const TimeoutException &) {
                // No answer in time counts as none; the query runs on and may still fill the cache.
            }
            if (!self)
                co_return;
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            data = outcome.data;
        }
        if (!self)
            co_return;
        if (!data.isArray()) {
            setState(state().copyWith(
                {.hasMore = false,
                 .isLoading = false,
                 .isInitialLoading = false,
                 .error = state().notifications.isEmpty() ? std::optional(timedOutText) : std::nullopt}));
            co_return;
        }
        QList<AppNotification> loaded = shown(notificationsFrom(data.toArray()));
        const std::optional<bool> serverHasMore = strictHasMore(extras->hasMore);
        const std::optional<int> serverUnread = strictUnreadCount(extras->unreadCount);
        const bool hasMore = serverHasMore.value_or(loaded.size() >= pageSize);
        // Built from the list present now, so notifications a frame added during the load stay.
        QList<AppNotification> list = refresh ? QList<AppNotification>() : withoutMessages(state().notifications);
        QSet<qint64> shown;
        for (const AppNotification &n : std::as_const(list))
            shown.insert(n.id);
        for (AppNotification &n : loaded) {
            if (!shown.contains(n.id)) {
                shown.insert(n.id);
                list.append(std::move(n));
            }
        }
        const int unread = serverUnread.value_or(unreadIn(list));
        setState(state().copyWith({.notifications = std::move(list),
                                   .page = page + 1,
                                   .hasMore = hasMore,
                                   .isLoading = false,
                                   .isInitialLoading = false,
                                   .unreadCount = unread}));
        if (serverUnread)
            noteServerCount(*serverUnread);
    } catch (...) {
        if (!self)
            co_return;
        const QString error = currentExceptionText();
        logLine(notificationsTag, QStringLiteral("load failed: ") + error);
        setState(state().copyWith({.isLoading = false, .isInitialLoading = false, .error = error}));
    }
}

void NotificationsNotifier::_onWsNotification(const QJsonObject &event)
{
    const QJsonValue eventName = event.value(QLatin1String("event"));
    if (!eventName.isString())
        return;
    const QString name = eventName.toString();
    if (name == QLatin1String("notifications_read"))
        onReadElsewhere(event);
    else if (name == QLatin1String("new_notification") && event.value(QLatin1String("notification")).isObject())
        onNewNotification(event);
}

// Without the server's count, the read ones leave the count shown until the
// server answers: all of them when no ids were sent.
void NotificationsNotifier::onReadElsewhere(const QJsonObject &event)
{
    QSet<qint64> ids;
    const QJsonValue listed = event.value(QLatin1String("notification_ids"));
    for (const QJsonValue &id : listed.toArray()) {
        if (const std::optional<qint64> parsed = parseIntegerText(LenientJson::toOptionalText(id).value_or(QString())))
            ids.insert(*parsed);
    }
    QList<AppNotification> list = state().notifications;
    int readHere = 0;
    for (AppNotification &n : list) {
        if (ids.isEmpty() || ids.contains(n.id)) {
            readHere += n.isRead ? 0 : 1;
            n = n.copyWith(true);
        }
    }
    const std::optional<qint64> sent = frameCount(event.value(QLatin1String("unread_count")));
    const int guess = ids.isEmpty() ? 0 : std::max(0, state().unreadCount - readHere);
    const int count = sent ? clampedCount(*sent) : guess;
    setState(state().copyWith({.notifications = list, .unreadCount = count}));
    storeList(list);
    if (sent)
        noteServerCount(count);
    else
        askServerCount(QStringLiteral("[Notifications] count after a read elsewhere"));
}

// The server's count counts what a hidden sender sent too; without it the
// new notification is one more until the server answers.
void NotificationsNotifier::onNewNotification(const QJsonObject &event)
{
    AppNotification notification;
    try {
        notification = AppNotification::fromJson(event.value(QLatin1String("notification")).toObject());
    } catch (...) {
        logLine(notificationsTag, QStringLiteral("unreadable notification frame ignored: ") + currentExceptionText());
        return;
    }
    if (notification.type == messageType)
        return;
    const std::optional<qint64> sent = frameCount(event.value(QLatin1String("unread_count")));
    const bool listed = !shown({notification}).isEmpty();
    if (listed) {
        QList<AppNotification> list{notification};
        for (const AppNotification &n : state().notifications) {
            if (n.id != notification.id)
                list.append(n);
        }
        const int count = sent ? clampedCount(*sent) : state().unreadCount + 1;
        setState(state().copyWith({.notifications = list, .isInitialLoading = false, .unreadCount = count}));
        storeList(list);
    } else if (sent) {
        setState(state().copyWith({.unreadCount = clampedCount(*sent)}));
    }
    if (sent)
        noteServerCount(clampedCount(*sent));
    else
        askServerCount(QStringLiteral("[Notifications] count after a new notification"));
}

QCoro::Task<> NotificationsNotifier::markAsRead(qint64 id)
{
    if (!_services.markRead)
        co_return;
    QPointer<NotificationsNotifier> self(this);
    std::optional<RawApiResponse> response;
    try {
        QCoro::Task<RawApiResponse> marking = _services.markRead(id);
        response = co_await std::move(marking);
    } catch (...) {
        logLine(notificationsTag, QStringLiteral("mark read failed (non-fatal): ") + currentExceptionText());
    }
    if (!self)
        co_return;
    if (!response || !response->success) {
        storeList({}, true);
        co_return;
    }
    QList<AppNotification> list = state().notifications;
    int readHere = 0;
    for (AppNotification &n : list) {
        if (n.id == id) {
            readHere += n.isRead ? 0 : 1;
            n = n.copyWith(true);
        }
    }
    std::optional<int> serverCount;
    if (response->data) {
        const QJsonObject data = decodedPayload(*response->data).toObject();
        const QJsonValue sent = data.value(QLatin1String("unread_count"));
        if (!sent.isUndefined()) {
            const std::optional<qint64> parsed =
                isJsonInteger(sent) ? std::optional<qint64>(sent.toInteger())
                                    : parseIntegerText(LenientJson::toOptionalText(sent).value_or(QString()));
            if (parsed)
                serverCount = clampedCount(*parsed);
        }
    }
    // Without the server's count the one read here leaves the count shown until the server answers.
    const int guess = std::max(0, state().unreadCount - readHere);
    setState(state().copyWith({.notifications = list, .unreadCount = serverCount.value_or(guess)}));
    storeList(list, true);
    if (serverCount)
        noteServerCount(*serverCount);
    else
        askServerCount(QStringLiteral("[Notifications] count after a read"));
}

// With `thenInvalidate` the stored pages are dropped afterwards; an empty
// list with it only drops them.
void NotificationsNotifier::storeList(const QList<AppNotification> &notifications, bool thenInvalidate)
{
    DataLayer *data = _services.dataLayer;
    if (!data)
        return;
    QJsonArray raw;
    for (const AppNotification &n : notifications)
        raw.append(n.toJson());
    const bool write = !thenInvalidate || !notifications.isEmpty();
    auto run = [](QPointer<DataLayer> data, QJsonArray raw, bool write, bool invalidate) -> QCoro::Task<> {
        try {
            if (write && data) {
                QCoro::Task<> writing = data->write(firstPageKey, raw, listTtlSeconds);
                co_await std::move(writing);
            }
            if (invalidate && data) {
                QCoro::Task<> dropping = data->invalidate(QStringLiteral("notif:*"));
                co_await std::move(dropping);
            }
        } catch (...) {
            // The cache is best effort: the list on screen is what counts.
        }
    };
    startDetached(run(QPointer<DataLayer>(data), raw, write, thenInvalidate), QStringLiteral("[Notifications] cache"));
}

void NotificationsNotifier::removeByType()
{
    QList<AppNotification> kept = state().notifications;
    kept.removeIf(
        [](const AppNotification &notification) { return notification.type == QLatin1String("friend_request"); });
    setState(state().copyWith({.notifications = std::move(kept)}));
}

void NotificationsNotifier::hideNotificationsFrom(QSet<qint64> senderIds)
{
    _hiddenSenderIds = std::move(senderIds);
    QList<AppNotification> kept = shown(state().notifications);
    if (kept.size() != state().notifications.size())
        setState(state().copyWith({.notifications = std::move(kept)}));
}

QList<AppNotification> NotificationsNotifier::shown(QList<AppNotification> notifications) const
{
    notifications.removeIf([this](const AppNotification &notification) {
        return notification.senderId && _hiddenSenderIds.contains(*notification.senderId);
    });
    return notifications;
}

QCoro::Task<> NotificationsNotifier::refreshUnreadCount()
{
    SharedOperation running = _unreadRefresh;
    if (!running) {
        running = makeOperation();
        _unreadRefresh = running;
        QPointer<NotificationsNotifier> self(this);
        // A fresh count wanted while a request runs is asked once that one is over:
        // its answer may be from before the change.
        auto perform = [](QPointer<NotificationsNotifier> self, SharedOperation operation) -> QCoro::Task<> {
            do {
                if (std::exchange(self->_freshCountWanted, false) && self->_services.forgetUnreadCount)
                    self->_services.forgetUnreadCount();
                QCoro::Task<> refreshing = self->_performUnreadCountRefresh();
                co_await std::move(refreshing);
            } while (self && self->_freshCountWanted);
            if (self && self->_unreadRefresh == operation)
                self->_unreadRefresh.reset();
        };
        runOperation(running, perform(self, running));
    }
    QCoro::Task<> waiting = running->wait();
    co_await std::move(waiting);
}

QCoro::Task<> NotificationsNotifier::_performUnreadCountRefresh()
{
    if (!_services.getUnreadCount)
        co_return;
    QPointer<NotificationsNotifier> self(this);
    const quint64 countsBefore = _serverCounts;
    try {
        QCoro::Task<RawApiResponse> asking =
            withTimeout(_services.getUnreadCount(), requestLimit, QStringLiteral("unread count"), *_services.clock);
        const RawApiResponse response = co_await std::move(asking);
        // A count a frame or an answer brought meanwhile is newer than this one.
        if (!self || !mounted() || countsBefore != _serverCounts || !response.success || !response.data)
            co_return;
        const QJsonValue data = decodedPayload(*response.data);
        if (!data.isObject())
            co_return;
        const QJsonObject object = data.toObject();
        const QJsonValue value =
            object.contains(QStringLiteral("unread_count")) ? object.value("unread_count") : object.value("count");
        if (const std::optional<qint64> count = LenientJson::toOptionalInt(value))
            takeServerCount(clampedCount(*count));
    } catch (...) {
        logLine(notificationsTag, QStringLiteral("unread count refresh failed (non-fatal): ") + currentExceptionText());
    }
}

// After a change the count is asked anew: an answer kept from before it is not the server's.
void NotificationsNotifier::askServerCount(const QString &why)
{
    _freshCountWanted = true;
    startDetached(refreshUnreadCount(), why);
}

void NotificationsNotifier::noteServerCount(int count)
{
    _serverCounted = true;
    ++_serverCounts;
    _keptCount.keep(count);
}

// A count that differs from the one shown tells of a change no frame or answer
// brought (a push lost, a read elsewhere, the channel down): the first page is
// read again so that the list follows. The list may still hold fewer unread
// notifications than the count (hidden senders, settled requests): the count
// stays the server's.
void NotificationsNotifier::takeServerCount(int count)
{
    const bool changedUnseen = count != state().unreadCount;
    setState(state().copyWith({.unreadCount = count}));
    noteServerCount(count);
    if (changedUnseen && !state().isInitialLoading && !state().isLoading)
        startDetached(loadNotifications(true), QStringLiteral("[Notifications] list after the server's count"));
}

const Provider<NotificationsNotifier::Services> notificationsServicesProvider([](Ref &) {
    return NotificationsNotifier::Services{};
});

const StateNotifierProvider<NotificationsNotifier> notificationsProvider([](Ref &ref) {
    auto notifier = std::make_unique<NotificationsNotifier>(ref.read(notificationsServicesProvider));
    // Later changes of the block list reach the list from the block list's side.
    if (ref.container().isBuilt(blockedUsersProvider))
        notifier->hideNotificationsFrom(ref.container().read(blockedUsersProvider).ids());
    return notifier;
});
