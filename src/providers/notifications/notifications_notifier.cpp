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

const QString NotificationsNotifier::firstPageKey = QStringLiteral("notif:list:1");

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
    : StateNotifier<NotificationsState>(NotificationsState::initial()), _services(std::move(services))
{
    if (!_services.clock)
        _services.clock = &Clock::system();
    if (WebSocketService *ws = _services.webSocket)
        _subscriptions << connect(ws, &WebSocketService::notificationStream, this,
                                  [this](const QJsonObject &event) { _onWsNotification(event); });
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
    setState(NotificationsState::initial());
}

QCoro::Task<> NotificationsNotifier::_loadCached()
{
    DataLayer *data = _services.dataLayer;
    if (!data || !state().isInitialLoading || _restoring)
        co_return;
    _restoring = true;
    QPointer<NotificationsNotifier> self(this);
    try {
        QCoro::Task<QueryResult> reading = withTimeout(data->query(firstPageKey, [] { return nothing(); }),
                                                       cacheReadLimit, firstPageKey, *_services.clock);
        const QueryResult cached = co_await std::move(reading);
        if (self && cached.data.isArray()) {
            QList<AppNotification> restored = shown(notificationsFrom(cached.data.toArray()));
            const qsizetype count = restored.size();
            const int unread = unreadIn(restored);
            setState(state().copyWith({.notifications = std::move(restored),
                                       .page = pageAfter(count),
                                       .hasMore = count >= pageSize,
                                       .isLoading = false,
                                       .isInitialLoading = false,
                                       .unreadCount = unread}));
        }
    } catch (...) {
        // A slow or unreadable cache only means the list waits for the server.
    }
    if (self)
        _restoring = false;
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
    if (name == QLatin1String("notifications_read")) {
        const int count = clampedCount(frameCount(event.value(QLatin1String("unread_count"))).value_or(0));
        QSet<qint64> ids;
        const QJsonValue listed = event.value(QLatin1String("notification_ids"));
        for (const QJsonValue &id : listed.toArray()) {
            if (const std::optional<qint64> parsed =
                    parseIntegerText(LenientJson::toOptionalText(id).value_or(QString())))
                ids.insert(*parsed);
        }
        QList<AppNotification> list = state().notifications;
        for (AppNotification &n : list) {
            if (ids.isEmpty() || ids.contains(n.id))
                n = n.copyWith(true);
        }
        setState(state().copyWith({.notifications = list, .unreadCount = count}));
        storeList(list);
        return;
    }
    const QJsonValue payload = event.value(QLatin1String("notification"));
    if (name != QLatin1String("new_notification") || !payload.isObject())
        return;
    AppNotification notification;
    try {
        notification = AppNotification::fromJson(payload.toObject());
    } catch (...) {
        logLine(notificationsTag, QStringLiteral("unreadable notification frame ignored: ") + currentExceptionText());
        return;
    }
    if (notification.type == messageType || shown({notification}).isEmpty())
        return;
    const std::optional<qint64> sent = frameCount(event.value(QLatin1String("unread_count")));
    const int count = sent ? clampedCount(*sent) : state().unreadCount + 1;
    QList<AppNotification> list{notification};
    for (const AppNotification &n : state().notifications) {
        if (n.id != notification.id)
            list.append(n);
    }
    setState(state().copyWith({.notifications = list, .isInitialLoading = false, .unreadCount = count}));
    storeList(list);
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
    for (AppNotification &n : list) {
        if (n.id == id)
            n = n.copyWith(true);
    }
    int count = unreadIn(list);
    if (response->data) {
        const QJsonObject data = decodedPayload(*response->data).toObject();
        const QJsonValue sent = data.value(QLatin1String("unread_count"));
        if (!sent.isUndefined()) {
            const std::optional<qint64> parsed =
                isJsonInteger(sent) ? std::optional<qint64>(sent.toInteger())
                                    : parseIntegerText(LenientJson::toOptionalText(sent).value_or(QString()));
            if (parsed)
                count = clampedCount(*parsed);
        }
    }
    setState(state().copyWith({.notifications = list, .unreadCount = count}));
    storeList(list, true);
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
        auto perform = [](QPointer<NotificationsNotifier> self, SharedOperation operation) -> QCoro::Task<> {
            QCoro::Task<> refreshing = self->_performUnreadCountRefresh();
            co_await std::move(refreshing);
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
    try {
        QCoro::Task<RawApiResponse> asking = _services.getUnreadCount();
        const RawApiResponse response = co_await std::move(asking);
        if (!self || !mounted() || !response.success || !response.data)
            co_return;
        const QJsonValue data = decodedPayload(*response.data);
        if (!data.isObject())
            co_return;
        const QJsonObject object = data.toObject();
        const QJsonValue value =
            object.contains(QStringLiteral("unread_count")) ? object.value("unread_count") : object.value("count");
        if (const std::optional<qint64> count = LenientJson::toOptionalInt(value))
            setState(state().copyWith({.unreadCount = clampedCount(*count)}));
    } catch (...) {
        logLine(notificationsTag, QStringLiteral("unread count refresh failed (non-fatal): ") + currentExceptionText());
    }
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
