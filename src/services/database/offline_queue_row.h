#pragma once

#include <QString>

// One queued cache write as AppDatabase::offlineQueueGetAll returns it.
struct OfflineQueueRow {
    qint64 id;
    QString cacheKey;
    QString data;
    QString action;

    friend bool operator==(const OfflineQueueRow &, const OfflineQueueRow &) = default;
};
