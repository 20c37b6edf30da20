/*
 * Derives every path from one absolute root and makes the folders private to the account.
 * ensureExists() creates or tightens them; keepNewFilesPrivate() covers files created later
 * through the process's umask. The path getters only build strings and touch no disk.
 */
#include "platform/system/app_directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions othersAny =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

bool takeOthersRights(const QString &path)
{
    const QFile::Permissions rights = QFile::permissions(path);
    // Writes only when there is something to remove, so an already private path succeeds
    // unchanged; 0755 becomes 0700.
    return !(rights & othersAny) || QFile::setPermissions(path, rights & ~othersAny);
}

// Made owner-only at once when missing; one that exists loses any rights of
// group and others, and so do the files in it (an older client made them
// readable by every account).
bool ensurePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        // Missing parents get default rights; only the last folder is created owner-only.
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        // mkdir also fails when the folder appeared since the check, which is fine if it is a
        // directory.
        return QDir().mkdir(path, ownerOnly) || QFileInfo(path).isDir();
    }
    if (!info.isDir() || !takeOthersRights(path))
        return false;
    // A file that cannot be changed does not fail the folder.
    for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        takeOthersRights(file.filePath());
    return true;
}

} // namespace

AppDirectories AppDirectories::fromEnvironment()
{
    const QString root = qEnvironmentVariable("KARVO_DATA_ROOT").trimmed();
    // A value of only spaces counts as unset.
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

void AppDirectories::keepNewFilesPrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool AppDirectories::ensureExists() const
{
    // The root goes first because the others lie in it.
    return ensurePrivateFolder(_root) && ensurePrivateFolder(documentsPath()) && ensurePrivateFolder(supportPath());
}
