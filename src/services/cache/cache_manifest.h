#pragma once

#include <QList>
#include <QString>

#include <optional>

// One known kind of cache key and the data version its stored values carry.
struct CacheEntry {
    QString keyPattern; // a fixed key, a "*" pattern or a template with {placeholders}
    QString domain;
    bool isTemplate = false;
    qint64 version = 1;
    QString describes;

    bool operator==(const CacheEntry &) const = default;
};

// The fixed catalogue of cache keys, consulted for the version that a value
// read back from the database must carry.
class CacheManifest {
public:
    CacheManifest() = delete;

    static const QList<CacheEntry> &entries();

    // The first non-template entry whose pattern equals the key.
    static std::optional<CacheEntry> byKey(const QString &key);
    // The first non-template entry of the key's domain, else its first template entry.
    static std::optional<CacheEntry> byDomainMatch(const QString &key);

    // The version a stored value of the key must carry (1 for unknown keys).
    static qint64 expectedVersion(const QString &key);

    // The text before the first ":" (the whole key when it has none).
    static QString domainOf(const QString &key);
};
