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
    parser.addOption(portOption);
    parser.addOption(wsPortOption);
    parser.addOption(demoOption);
    parser.process(app);

    bool portOk = false;
    bool wsPortOk = true;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const uint wsPort =
        parser.isSet(wsPortOption) ? parser.value(wsPortOption).toUInt(&wsPortOk) : (port == 0 ? 0 : port + 1);
    QTextStream out(stdout);
    if (!portOk || !wsPortOk || port > 65535 || wsPort > 65535) {
        QTextStream(stderr) << "invalid --port or --ws-port\n";
        return 2;
    }
    FakeBackend backend;
    if (backend.start(static_cast<quint16>(port), static_cast<quint16>(wsPort)) == 0) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << " and " << wsPort << "\n";
        return 1;
    }
    out << "api " << backend.baseUrl() << "\nws " << backend.wsUrl() << "\nhealth " << backend.origin() << "/health\n";
    std::unique_ptr<DemoWorld> demo;
    if (parser.isSet(demoOption)) {
        demo = std::make_unique<DemoWorld>(backend);
        for (const QString &email : {DemoData::email, DemoData::secondEmail})
            out << "demo sign in with e-mail " << email << " and password " << DemoData::password << "\n";
    }
    out.flush();
    return app.exec();
}
