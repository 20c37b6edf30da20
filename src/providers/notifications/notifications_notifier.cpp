#include "providers/notifications/notifications_notifier.h"

#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/cache/data_layer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <climits>

NotificationsNotifier::NotificationsNotifier(Services services)
    : StateNotifier<NotificationsState>(NotificationsState::initial()), _services(std::move(services))
{
    if (DataLayer *data = _services.dataLayer) {
        _changes = connect(data, &DataLayer::changes, this, [this](const QString &key) {
            if (key == DataLayer::logoutEvent)
                _reset();
        });
    }
}

void NotificationsNotifier::removeByType()
{
    QList<AppNotification> kept = state().notifications;
    kept.removeIf(
        [](const AppNotification &notification) { return notification.type == QLatin1String("friend_request"); });
    setState(state().copyWith({.notifications = std::move(kept)}));
}

void NotificationsNotifier::dispose()
{
    disconnect(_changes);
    StateNotifier<NotificationsState>::dispose();
}

void NotificationsNotifier::_reset()
{
    setState(NotificationsState::initial());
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
        QJsonValue data = *response.data;
        if (data.isString())
            data = QJsonDocument::fromJson(data.toString().toUtf8()).object();
        if (!data.isObject())
            co_return;
        const QJsonObject object = data.toObject();
        const QJsonValue value =
            object.contains(QStringLiteral("unread_count")) ? object.value("unread_count") : object.value("count");
        if (const std::optional<qint64> count = LenientJson::toOptionalInt(value))
            setState(state().copyWith({.unreadCount = int(std::clamp<qint64>(*count, 0, INT_MAX))}));
    } catch (...) {
        logLine(QStringLiteral("Notifications"),
                QStringLiteral("unread count refresh failed (non-fatal): ") + currentExceptionText());
    }
}

const Provider<NotificationsNotifier::Services> notificationsServicesProvider([](Ref &) {
    return NotificationsNotifier::Services{};
});

const StateNotifierProvider<NotificationsNotifier> notificationsProvider([](Ref &ref) {
    return std::make_unique<NotificationsNotifier>(ref.read(notificationsServicesProvider));
});
