#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class LocalSocketServer;

// One process per data folder. The first start takes the folder's lock and
// listens beside it; a later start on the same folder hands its arguments to
// that process instead of running. A lock left behind by a process that is no
// longer running (a crash) is taken over. Other folders are not concerned, so
// profiles in different folders run side by side. UI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // This process owns the folder from now on; null when a running process owns it.
    static std::unique_ptr<SingleInstance> claim(const QString &folder);
    // Gives the arguments to the process that owns the folder; false when none took them.
    static bool handOver(const QString &folder, const QStringList &arguments);

    ~SingleInstance() override;

Q_SIGNALS:
    // A later start on the folder handed over its arguments (the program's name first).
    void laterStart(const QStringList &arguments);

private:
    explicit SingleInstance(const QString &folder);

    QLockFile _lock;
    std::unique_ptr<LocalSocketServer> _server;
};
