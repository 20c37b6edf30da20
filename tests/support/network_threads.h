#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

namespace testing_support {

// The ids of the network managers' threads running in this process now: Qt
// runs each manager's HTTP work on a thread of its own, "QNetworkAccessManager
// thread" (the system keeps the first 15 characters of a thread's name).
inline QSet<QString> networkManagerThreads()
{
    QSet<QString> ids;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "QNetworkAccessM")
            ids.insert(task);
    }
    return ids;
}

// The manager threads that started since `before` was taken.
inline QSet<QString> networkManagerThreadsSince(const QSet<QString> &before)
{
    return networkManagerThreads() - before;
}

} // namespace testing_support
