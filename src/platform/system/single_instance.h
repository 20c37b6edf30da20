#pragma once

#include "platform/system/exclusive_file_lock.h"

#include <QObject>
#include <QStringList>

#include <memory>

class LocalSocketServer;

// One process per data folder. The first start takes the folder's lock and
// listens beside it; a later start on the same folder hands its arguments to
// that process instead of running. The lock goes with its process however it
// ends, so a crashed client never holds the folder. Other folders are not
// concerned, so profiles in different folders run side by side. UI thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What a start on a folder came to: this process owns it and runs, or the
    // owner took the arguments, or the owner did not answer.
    struct Start {
        std::unique_ptr<SingleInstance> owner;
        bool handedOver = false;
    };

    // Claims the folder or hands the arguments to its owner. An owner that is not
    // listening (it is starting, or ending after its event loop) is waited for a few
    // seconds: the folder is claimed once the owner has let go of it.
    static Start start(const QString &folder, const QStringList &arguments);

    // This process owns the folder from now on; null while another process owns it.
    static std::unique_ptr<SingleInstance> claim(const QString &folder);
    // Gives the arguments to the process that owns the folder; false when none took them.
    static bool handOver(const QString &folder, const QStringList &arguments);

    ~SingleInstance() override;

    // Later starts are no longer answered; they wait for the folder instead, which this
    // process keeps until it goes.
    void stopListening();

Q_SIGNALS:
    // A later start on the folder handed over its arguments (the program's name first).
    void laterStart(const QStringList &arguments);

private:
    explicit SingleInstance(const QString &folder);

    ExclusiveFileLock _lock;
    std::unique_ptr<LocalSocketServer> _server;
};
