#pragma once

#include "platform/sql/sql_connection.h"

#include <QList>

#include <functional>

// Ordered schema steps keyed by the version they bring a file to. The file's
// version is SQLite's user_version header field (0 for a new file).
class SqlMigrations {
public:
    using Step = std::function<void(SqlConnection &)>;

    // Versions must be added in increasing order, starting above 0.
    SqlMigrations &add(int version, Step step);
    int latestVersion() const;

    // Runs, in order, every step above the file's version. Each step commits
    // together with its version number, so an interrupted run resumes at the
    // first step that did not finish. A file newer than every known step is
    // refused rather than written by code that does not know its layout.
    // Returns the versions that ran.
    QList<int> apply(SqlConnection &connection) const;

private:
    struct Entry {
        int version;
        Step step;
    };
    QList<Entry> _steps;
};
