/*
 * Lends prepared statements out by SQL text and takes them back for reuse. acquire removes an
 * entry from the map, the Lease owns it meanwhile, and its destructor returns it through giveBack.
 * The cache must outlive its leases, which hold a plain pointer to it.
 */
#include "platform/sql/sql_statement_cache.h"

#include <stdexcept>
#include <utility>

SqlStatementCache::Lease::Lease(SqlStatementCache &cache, QString sql, SqlStatement statement)
    : _cache(&cache), _sql(std::move(sql)), _statement(std::move(statement))
{
}

// Without a cache pointer the source's destructor gives nothing back.
SqlStatementCache::Lease::Lease(Lease &&other) noexcept
    : _cache(std::exchange(other._cache, nullptr)), _sql(std::move(other._sql)), _statement(std::move(other._statement))
{
}

SqlStatementCache::Lease::~Lease()
{
    if (_cache)
        _cache->giveBack(_sql, std::move(_statement));
}

SqlStatementCache::SqlStatementCache(qsizetype capacity) : _capacity(capacity)
{
    if (capacity < 1)
        throw std::invalid_argument("a statement cache holds at least one statement");
}

SqlStatementCache::Lease SqlStatementCache::acquire(sqlite3 *db, const QString &sql)
{
    const auto found = _entries.find(sql);
    if (found == _entries.end())
        return Lease(*this, sql, SqlStatement(db, sql));
    // Moved out before the erase, which would otherwise finalize it.
    SqlStatement statement = std::move(found->second.statement);
    _entries.erase(found);
    return Lease(*this, sql, std::move(statement));
}

// When nested uses of one text come back, the first is kept and the later ones are finalized.
void SqlStatementCache::giveBack(const QString &sql, SqlStatement statement)
{
    // A statement left mid-way (rows not read, or a failed step) must not
    // hold its read or write lock, nor its values, while it waits here.
    if (!statement.isPrepared() || contains(sql))
        return; // finalized as it goes out of scope
    try {
        statement.reset();
    } catch (const std::exception &) {
        return;
    }
    // The new entry has the highest use number, so eviction never picks it. At capacity 2,
    // returning A, B and C numbers them 1, 2 and 3, and A goes.
    _entries.emplace(sql, Entry{std::move(statement), ++_uses});
    if (size() > _capacity)
        evictLeastRecentlyUsed();
}

// Scans every entry, which the small capacity keeps cheap. The map must not be empty.
void SqlStatementCache::evictLeastRecentlyUsed()
{
    auto oldest = _entries.begin();
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->second.lastUse < oldest->second.lastUse)
            oldest = it;
    }
    _entries.erase(oldest);
}

void SqlStatementCache::clear()
{
    _entries.clear();
}
