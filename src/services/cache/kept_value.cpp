/*
 * Writes one value through the data layer under a fixed key and reads it back with a query whose
 * fetch yields nothing. A sign-out announced by the layer sets a flag that stops later writes. The
 * layer is held weakly, so once it is gone keep does nothing and read answers absent.
 */
#include "services/cache/kept_value.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/cache/data_layer.h"

#include <chrono>

namespace {

constexpr std::chrono::seconds readLimit{2};
constexpr qint64 neverExpires = 0;

// Null is never cached by the data layer, so a miss leaves no trace under the key.
QCoro::Task<QJsonValue> nothingToFetch()
{
    co_return QJsonValue();
}

} // namespace

KeptValue::KeptValue(DataLayer *dataLayer, QString key, Clock &clock)
    : _dataLayer(dataLayer), _key(std::move(key)), _clock(clock)
{
    if (dataLayer)
        _signOut = QObject::connect(dataLayer, &DataLayer::changes, dataLayer, [this](const QString &changed) {
            if (changed == DataLayer::logoutEvent)
                _accountEnded = true;
        });
}

KeptValue::~KeptValue()
{
    // The connection's context is the data layer, which may outlive this object; left connected,
    // the lambda would use a dangling this.
    QObject::disconnect(_signOut);
}

void KeptValue::keep(const QJsonValue &value)
{
    // Compares with the last value this object handed over, not with the cache, so the first keep
    // writes even an unchanged value.
    if (!_dataLayer || _accountEnded || _lastKept == value)
        return;
    _lastKept = value;
    startDetached(_dataLayer->write(_key, value, neverExpires), QStringLiteral("keep ") + _key);
}

QCoro::Task<std::optional<QJsonValue>> KeptValue::read()
{
    if (!_dataLayer)
        co_return std::nullopt;
    const QString key = _key; // the owner may go while the cache answers
    QueryResult stored;
    try {
        // A slow or failing cache ends in the catch below and counts as nothing kept.
        QCoro::Task<QueryResult> reading =
            withTimeout(_dataLayer->query(key, [] { return nothingToFetch(); }), readLimit, key, _clock);
        stored = co_await std::move(reading);
    } catch (...) {
        logLine(QStringLiteral("Cache"),
                key + QStringLiteral(" as last seen is unreadable: ") + currentExceptionText());
        co_return std::nullopt;
    }
    if (stored.data.isNull() || stored.data.isUndefined())
        co_return std::nullopt;
    co_return stored.data;
}
