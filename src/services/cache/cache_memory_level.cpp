/*
 * Keeps entries in a list ordered by use and finds them through a hash of list iterators. A read
 * moves its entry to the back, so the front is what put drops when the level is full. List and
 * hash must change together, because size() and contains() look only at the hash.
 */
#include "services/cache/cache_memory_level.h"

CacheMemoryLevel::CacheMemoryLevel(const Clock &clock, qsizetype capacity) : _clock(clock), _capacity(capacity) {}

std::optional<QJsonValue> CacheMemoryLevel::get(const QString &key)
{
    const auto found = _index.constFind(key);
    if (found == _index.cend() || isExpired(*found.value()))
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    _entries.splice(_entries.end(), _entries, found.value());
    return found.value()->data;
}

void CacheMemoryLevel::put(const QString &key, const QJsonValue &data, qint64 ttlSeconds)
{
    if (size() >= _capacity)
        remove(_entries.front().key);
    remove(key);
    _entries.push_back({key, data, _clock.nowMs() + ttlSeconds * 1000});
    _index.insert(key, std::prev(_entries.end()));
}

void CacheMemoryLevel::remove(const QString &key)
{
    const auto found = _index.constFind(key);
    if (found == _index.cend())
        return;
    // The key may refer into this very entry, as when put evicts the front, so the index is then
    // erased by iterator and not by key.
    _entries.erase(found.value());
    _index.erase(found);
}

void CacheMemoryLevel::removeMatching(const QRegularExpression &expression)
{
    for (auto entry = _entries.begin(); entry != _entries.end();) {
        if (expression.match(entry->key).hasMatch()) {
            _index.remove(entry->key);
            entry = _entries.erase(entry);
        } else {
            ++entry;
        }
    }
}

void CacheMemoryLevel::clear()
{
    _entries.clear();
    _index.clear();
}
