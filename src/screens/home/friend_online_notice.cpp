/*
 * Handles an online event by looking its user up in the cached friend list and, if a name is
 * found, showing a snack bar. listen() routes events to onFriendOnline(), which starts announce()
 * detached; announce() awaits cachedFriendName() and then shows the result.
 */
#include "screens/home/friend_online_notice.h"

#include "models/user.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "services/cache/data_layer.h"

#include <QJsonArray>

namespace {

const QString friendListKey = QStringLiteral("friend:list");
constexpr std::chrono::milliseconds cacheReadLimit{2000};
const QColor onlineGreen = QColor::fromRgb(0x4C, 0xAF, 0x50);

QCoro::Task<QJsonValue> nothing()
{
    co_return QJsonValue();
}

} // namespace

FriendOnlineNotice::FriendOnlineNotice(QWidget *screen, DataLayer &dataLayer)
    : QObject(screen), _screen(screen), _dataLayer(dataLayer)
{
}

void FriendOnlineNotice::listen(const FriendOnlineSubscription &subscribe)
{
    // Passing this as the receiver ties the delivery to the life of this object.
    if (subscribe)
        subscribe(this, [this](const QJsonObject &event) { onFriendOnline(event); });
}

void FriendOnlineNotice::onFriendOnline(const QJsonObject &event)
{
    const QJsonValue userId = event.value(QStringLiteral("user_id"));
    if (userId.isUndefined() || userId.isNull() || !_screen)
        return;
    startDetached(announce(QPointer<FriendOnlineNotice>(this), userId), QStringLiteral("friend online notice"));
}

QCoro::Task<std::optional<QString>> FriendOnlineNotice::cachedFriendName(DataLayer &dataLayer, QJsonValue userId)
{
    // A fetch that yields nothing keeps the read to memory and the local database.
    // Named locals: temporaries inside a co_await expression are not safe with this compiler.
    QCoro::Task<QueryResult> read =
        withTimeout(dataLayer.query(friendListKey, [] { return nothing(); }), cacheReadLimit, friendListKey);
    const QueryResult cached = co_await std::move(read);
    if (!cached.data.isArray())
        co_return std::nullopt;
    const QJsonArray friends = cached.data.toArray();
    for (const QJsonValue &entry : friends) {
        // Values are compared with their JSON type, so the number 7 does not match the string "7".
        if (!entry.isObject() || entry.toObject().value(QStringLiteral("id")) != userId)
            continue;
        const User user = User::fromJson(entry.toObject());
        // An empty display name counts as absent; if the user name is empty too, the search ends
        // here without a name.
        const QString name = user.displayName.value_or(QString()).isEmpty() ? user.username : *user.displayName;
        co_return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    co_return std::nullopt;
}

// Static, with a QPointer instead of this, because the notice may be destroyed while the lookup is
// awaited.
QCoro::Task<> FriendOnlineNotice::announce(QPointer<FriendOnlineNotice> self, QJsonValue userId)
{
    std::optional<QString> name;
    try {
        QCoro::Task<std::optional<QString>> lookup = cachedFriendName(self->_dataLayer, userId);
        name = co_await std::move(lookup);
    } catch (...) {
        co_return; // a failed cache read announces nobody
    }
    // The notice or its screen may have gone during the await, so both are checked after it.
    if (!self || !self->_screen || !name)
        co_return;
    SnackBarRequest notice;
    notice.text = *name + QStringLiteral(" 上线了");
    notice.duration = duration;
    notice.leadingDot = onlineGreen;
    SnackBarHost::of(self->_screen).show(notice);
}
