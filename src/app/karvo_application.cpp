/*
 * Wraps Qt's event delivery in a catch-all, so that an exception from a handler is reported with
 * the event's type number and the receiver's class name.
 */
#include "app/karvo_application.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"

#include <QEvent>
#include <QMetaObject>

KarvoApplication::KarvoApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KarvoApplication::notify(QObject *receiver, QEvent *event)
{
    // Taken before delivery: the handler may delete the receiver before it throws.
    const char *receiverClass = receiver ? receiver->metaObject()->className() : "no receiver";
    const int eventType = event ? int(event->type()) : -1;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportUnhandledError(
            currentExceptionText(),
            QStringLiteral("event %1 for %2").arg(QString::number(eventType), QLatin1String(receiverClass)));
        // The handler did not finish, so the event is returned as not handled.
        return false;
    }
}
