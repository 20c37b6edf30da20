#pragma once

#include "platform/sql/sql_statement.h"

#include <QString>

#include <unordered_map>

struct sqlite3;

// The prepared statements of one connection, kept under their SQL text so
// that a statement run again is only bound and stepped, not prepared again.
// A statement is taken out while it is in use (a nested use of the same text
// prepares one of its own) and comes back reset and unbound. Bounded: past
// the capacity the least recently used statement is finalized.
class SqlStatementCache {
public:
    static constexpr qsizetype kDefaultCapacity = 64;

    // Hands a statement out and takes it back when it goes out of scope.
    class Lease {
    public:
        Lease(SqlStatementCache &cache, QString sql, SqlStatement statement);
        ~Lease();
        Lease(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;

        SqlStatement &operator*() { return _statement; }
        SqlStatement *operator->() { return &_statement; }

    private:
        SqlStatementCache *_cache;
        QString _sql;
        SqlStatement _statement;
    };

    explicit SqlStatementCache(qsizetype capacity = kDefaultCapacity);

    // The cached statement for `sql`, or a newly prepared one.
    Lease acquire(sqlite3 *db, const QString &sql);
    // Finalizes every cached statement (a connection does so before it closes).
    void clear();

    qsizetype capacity() const { return _capacity; }
    qsizetype size() const { return qsizetype(_entries.size()); }
    bool contains(const QString &sql) const { return _entries.find(sql) != _entries.end(); }

private:
    struct Entry {
        SqlStatement statement;
        quint64 lastUse = 0;
    };

    void giveBack(const QString &sql, SqlStatement statement);
    void evictLeastRecentlyUsed();

    qsizetype _capacity;
    quint64 _uses = 0;
    std::unordered_map<QString, Entry> _entries; // SqlStatement moves, never copies
};
