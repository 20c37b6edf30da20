#include "platform/system/app_directories.h"

#include <QDir>
#include <QStandardPaths>

AppDirectories AppDirectories::fromEnvironment()
{
    const QString root = qEnvironmentVariable("KARVO_DATA_ROOT").trimmed();
    if (!root.isEmpty())
        return AppDirectories(root);
    return AppDirectories(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

AppDirectories::AppDirectories(QString root) : _root(QDir::cleanPath(QDir(root).absolutePath())) {}

QString AppDirectories::documentsPath() const
{
    return _root + QStringLiteral("/documents");
}

QString AppDirectories::supportPath() const
{
    return _root + QStringLiteral("/support");
}

QString AppDirectories::preferencesFilePath() const
{
    return supportPath() + QStringLiteral("/preferences.json");
}

QString AppDirectories::secretsFilePath() const
{
    return supportPath() + QStringLiteral("/secrets.json");
}

bool AppDirectories::ensureExists() const
{
    return QDir().mkpath(documentsPath()) && QDir().mkpath(supportPath());
}
