#include "app/karvo_application.h"
#include "platform/log/log.h"

#include <QTimer>

#include <stdexcept>

// A run of the client's application object in which a timer throws. A later
// timer prints that the run is still going and ends it with status 0; the
// app tests start this program and read what it printed.
int main(int argc, char *argv[])
{
    KarvoApplication app(argc, argv);
    QTimer failing;
    failing.setSingleShot(true);
    QObject::connect(&failing, &QTimer::timeout, [] { throw std::runtime_error("timer broke"); });
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [] {
        writeLogLine(QStringLiteral("still running"));
        QCoreApplication::exit(0);
    });
    failing.start(0);
    later.start(10);
    return app.exec();
}
