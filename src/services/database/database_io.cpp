/*
 * Works out where a named database lives in the application documents directory, and opens or
 * deletes it there. Both the opening and the deleting path go through databaseFilePath(), so they
 * agree on the file: the name "cache" gives "cache.db" for either. The directory is passed in as
 * text, and failures surface as std::runtime_error.
 */
#include "services/database/database_io.h"

#include "platform/system/app_directories.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

QString applicationDocumentsDirectory()
{
    const AppDirectories directories = AppDirectories::fromEnvironment();
    if (!directories.ensureExists())
        throw std::runtime_error("application documents directory cannot be created");
    return directories.documentsPath();
}

QString databaseFilePath(const QString &documentsDir, const QString &name)
{
    if (documentsDir.isEmpty())
        throw std::runtime_error("application documents directory is not available");
    return QDir(documentsDir).filePath(name + QStringLiteral(".db"));
}

std::unique_ptr<SqlBackgroundConnection> createDatabaseExecutor(const QString &documentsDir, const QString &name,
                                                                SqlBackgroundConnection::OpenStep onOpen)
{
    // The path is resolved here, on the caller's thread, so an empty directory throws at this call
    // and not later on the worker.
    return std::make_unique<SqlBackgroundConnection>(databaseFilePath(documentsDir, name), std::move(onOpen));
}

void deleteDatabaseFileImpl(const QString &documentsDir, const QString &name)
{
    const QString path = databaseFilePath(documentsDir, name);
    QFile main(path);
    // A missing file counts as deleted. The main file goes first because its "-wal" file can hold
    // committed changes not yet copied into it, which must survive if the removal fails.
    if (main.exists() && !main.remove())
        throw std::runtime_error(("cannot delete " + path + ": " + main.errorString()).toStdString());
    for (const QString &side : {path + QStringLiteral("-wal"), path + QStringLiteral("-journal")}) {
        if (QFile::exists(side))
            QFile::remove(side);
    }
}
