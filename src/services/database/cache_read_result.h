#pragma once

#include <QString>

// A live row of the cache table as AppDatabase::cacheGet returns it.
struct CacheReadResult {
    QString data;       // the stored JSON text
    qint64 dataVersion; // the row's data_version

    friend bool operator==(const CacheReadResult &, const CacheReadResult &) = default;
};
