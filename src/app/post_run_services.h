#pragma once

#include <QList>
#include <QString>

#include <functional>

#include <qcorotask.h>

// A service started once the first window is up. A failure is printed as
// failureLabel + ": " + the error (for example "PushService init failed").
struct PostRunService {
    QString failureLabel;
    std::function<QCoro::Task<>()> start;
};

// Starts the services one after the other; a failure of one never stops the next.
QCoro::Task<> startPostRunServices(QList<PostRunService> services);
