/*
 * Loads a plugin library and turns each failure into one text that is both printed and handed
 * back. The header's load() calls loadInstance() first, then casts the object, and uses failure()
 * itself when the interface does not match.
 */
#include "platform/modules/client_module_file.h"

#include "config/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QtDebug>

QString ClientModuleFile::applicationFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(KARVO_MODULE_DIR));
}

QObject *ClientModuleFile::loadInstance(const QString &folder, const QString &fileName, const QString &kind,
                                        QString &error)
{
    QPluginLoader loader(QDir(folder).absoluteFilePath(fileName));
    // Must precede instance(), which does the actual loading.
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject *instance = loader.instance();
    // `error` is written only on failure; after a success the caller's string is unchanged.
    if (!instance)
        error = failure(folder, fileName, kind, loader.errorString());
    return instance;
}

QString ClientModuleFile::failure(const QString &folder, const QString &fileName, const QString &kind,
                                  const QString &why)
{
    // Reads like "media module unavailable: <absolute path> (<reason>)".
    const QString error = kind + QStringLiteral(" unavailable: ") + QDir(folder).absoluteFilePath(fileName)
                          + QStringLiteral(" (") + why + QLatin1Char(')');
    qWarning().noquote() << error;
    return error;
}
