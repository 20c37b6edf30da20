#pragma once

#include "platform/sql/sql_background_connection.h"

#include <QString>

#include <memory>

// The application documents directory, created when missing; throws
// std::runtime_error when it cannot be made.
QString applicationDocumentsDirectory();

// name + ".db" inside the documents directory. An empty directory means it
// could not be resolved and throws std::runtime_error.
QString databaseFilePath(const QString &documentsDir, const QString &name);

// A connection for name + ".db" that opens the file (creating it) and runs
// `onOpen` on its own worker when the first statement arrives; until then
// nothing is touched.
std::unique_ptr<SqlBackgroundConnection> createDatabaseExecutor(const QString &documentsDir, const QString &name,
                                                                SqlBackgroundConnection::OpenStep onOpen);

// Deletes name + ".db", then its "-wal" and "-journal" side files, each only
// when it exists. Failing to delete the main file throws std::runtime_error
// (the side files are then left); failures on the side files are ignored.
void deleteDatabaseFileImpl(const QString &documentsDir, const QString &name);
