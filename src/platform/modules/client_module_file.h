#pragma once

#include <QObject>
#include <QString>

// A library of the client's own that is loaded on first use, not at start, so that what only it needs (a media
// framework, the network stack) costs nothing before then. Every such module lies in one fixed folder beside the
// executable: the same relative path in the build tree (every program is one folder below the build folder) as
// in an install.
class ClientModuleFile {
public:
    // The fixed folder: the executable's folder and the same relative path as in an install.
    static QString applicationFolder();

    // The entry of the module's file `fileName` in `folder` as an `Interface`, or null with `error` saying why
    // (`kind` names the module there: "media module"). The library is kept for the rest of the process, also
    // through the exit: objects it made may outlive any owner, and its threads may still run its code. Nothing
    // else is searched.
    template<typename Interface>
    static Interface *load(const QString &folder, const QString &fileName, const QString &kind, QString &error)
    {
        QObject *instance = loadInstance(folder, fileName, kind, error);
        auto *module = qobject_cast<Interface *>(instance);
        if (instance && !module)
            error = failure(folder, fileName, kind, QStringLiteral("not a ") + kind);
        return module;
    }

private:
    static QObject *loadInstance(const QString &folder, const QString &fileName, const QString &kind, QString &error);
    // The reason, also printed as a warning.
    static QString failure(const QString &folder, const QString &fileName, const QString &kind, const QString &why);
};
