/*
 * Checks the command line, starts the backend, optionally lays the demo data over it, prints the
 * addresses and then runs the event loop. Bad options end with exit code 2 and a failed start with
 * 1, both before any address is printed. The backend has to be started before its URLs are read.
 */
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/demo_world.h"
#include "support/fake_backend/fake_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

// Standalone fake backend for running the client against: prints its
// addresses and serves until it is stopped.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("In-memory backend for development and tests"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("8787"));
    const QCommandLineOption wsPortOption(QStringLiteral("ws-port"),
                                          QStringLiteral("WebSocket port on 127.0.0.1 (default: --port + 1)."),
                                          QStringLiteral("N"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Serve every endpoint's default answers with the demo data set "
                                                       "over them (an account to sign in with, users, posts, "
                                                       "conversations) and a real-time channel that acknowledges "
                                                       "sends and answers syncs."));
    const QCommandLineOption faultsOption(
        QStringLiteral("faults"),
        QStringLiteral("With --demo: take faults while a client runs, over HTTP on the same origin (nothing is lost "
                       "until asked). POST /dev/faults with query items (several at once, \"clear\" first): "
                       "lose_answers=S (for S seconds, 0: until cleared, sends are stored but their "
                       "acknowledgements, echoes and community chat send answers are lost), drop_pushes=N (the next "
                       "N pushed events are lost), peer_sends=N&conversation=ID (the other user of a one-to-one "
                       "conversation sends N messages), expire_sessions=1 (every token so far is refused and cannot "
                       "be refreshed, the channel's connections drop; a new sign-in works), clear. GET /dev/faults: "
                       "what is on and the read marks each "
                       "conversation got. E.g. curl -X POST 'http://127.0.0.1:8787/dev/faults?lose_answers=60'"));
    parser.addOption(portOption);
    parser.addOption(wsPortOption);
    parser.addOption(demoOption);
    parser.addOption(faultsOption);
    // On --help or an unknown option this call ends the process itself, so the code below sees
    // known options only.
    parser.process(app);

    bool portOk = false;
    // Starts as true because the conversion that writes it runs only when --ws-port is given.
    bool wsPortOk = true;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The default 8787 leads to 8788. Port 0 stays 0 for both, since adding one would ask for port
    // 1 instead of a free one.
    const uint wsPort =
        parser.isSet(wsPortOption) ? parser.value(wsPortOption).toUInt(&wsPortOk) : (port == 0 ? 0 : port + 1);
    QTextStream out(stdout);
    // The range is checked on the wider type because a cast to quint16 would wrap 65536 to 0,
    // which means any free port. That value arises from --port 65535 without --ws-port, so this
    // combination is refused.
    if (!portOk || !wsPortOk || port > 65535 || wsPort > 65535) {
        QTextStream(stderr) << "invalid --port or --ws-port\n";
        return 2;
    }
    // The faults setting is handed over only when the demo is created, so alone it would silently
    // do nothing.
    if (parser.isSet(faultsOption) && !parser.isSet(demoOption)) {
        QTextStream(stderr) << "--faults needs --demo\n";
        return 2;
    }
    FakeBackend backend;
    // A result of 0 means the start failed.
    if (backend.start(static_cast<quint16>(port), static_cast<quint16>(wsPort)) == 0) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << " and " << wsPort << "\n";
        return 1;
    }
    out << "api " << backend.baseUrl() << "\nws " << backend.wsUrl() << "\nhealth " << backend.origin() << "/health\n";
    // Declared outside the block so the demo lives through app.exec(), and after the backend so it
    // is destroyed first, while the backend it was given still exists.
    std::unique_ptr<DemoWorld> demo;
    if (parser.isSet(demoOption)) {
        demo = std::make_unique<DemoWorld>(backend, parser.isSet(faultsOption) ? DemoWorld::Faults::switchable
                                                                               : DemoWorld::Faults::none);
        for (const QString &email : {DemoData::email, DemoData::secondEmail})
            out << "demo sign in with e-mail " << email << " and password " << DemoData::password << "\n";
        if (parser.isSet(faultsOption))
            out << "faults " << backend.origin() << "/dev/faults\n";
    }
    // exec() blocks until the program stops; without the flush, a script waiting for the addresses
    // could find them stuck in the buffer.
    out.flush();
    return app.exec();
}
