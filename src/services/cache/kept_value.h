#pragma once

#include "platform/async/clock.h"

#include <QJsonValue>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcorotask.h>

class DataLayer;

// One value kept under a fixed key in the signed-in user's cache without
// expiry, so that a start without the server shows what was last seen. It
// belongs to the account it was made for: once the data layer announces the
// sign-out, nothing more is kept. UI thread only; writes are best effort and
// land in the order they were made.
class KeptValue {
public:
    KeptValue(DataLayer *dataLayer, QString key, Clock &clock);
    ~KeptValue();
    KeptValue(const KeptValue &) = delete;
    KeptValue &operator=(const KeptValue &) = delete;

    const QString &key() const { return _key; }

    // Stores the value unless it is the one stored last.
    void keep(const QJsonValue &value);
    // The kept value; absent when nothing was kept for this account or the
    // cache does not answer in time.
    QCoro::Task<std::optional<QJsonValue>> read();

private:
    QPointer<DataLayer> _dataLayer;
    QString _key;
    Clock &_clock;
    std::optional<QJsonValue> _lastKept;
    bool _accountEnded = false;
    QMetaObject::Connection _signOut;
};
