/*
 * Gives a test a real client, its database in a temporary directory, a fake WebSocket backend and
 * a manual clock. SetUp starts log recording and the backend, makeClient or connectAndRecover
 * builds the client, and TearDown destroys it and restores logging. The callbacks wired in config
 * append to shared lists, which tests read after waitFor has run the event loop.
 */
#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/logger.h"
#include "realtime/client/reliable_websocket_client.h"
#include "realtime/database/app_database.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/realtime_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace realtime {

// A reliable client on a temporary "ws_cache.db", talking to the fake
// backend's WebSocket side, with every callback and every channel log line
// recorded. Time moves only through the manual clock. The account has synced
// on this machine before, with nothing received (its stored counter is 0),
// unless a test starts afresh.
class ReliableClientFixture : public ::testing::Test {
protected:
    struct Delivered {
        QJsonObject payload;
        qint64 seq = 0;
    };

    // Reads startsAfresh, so a test has to set it before this runs, for example in a derived
    // constructor; in the test body it is too late.
    void SetUp() override
    {
        // Saved before the assertion below, because TearDown restores it even when a fatal failure
        // ends SetUp early.
        _previousLevel = Logger::rootLevel();
        Logger::setRootLevel(LogLevel::Fine);
        Logger::setRootListener([this](const LogRecord &record) {
            lines << QStringLiteral("[%1] %2: %3").arg(record.loggerName, logLevelName(record.level), record.message);
        });
        ASSERT_NE(backend.start(), 0);
        if (!startsAfresh)
            testing_support::await(database.updateLastReceivedSeq(0));
    }

    void TearDown() override
    {
        // The record lists are declared after the client and so are destroyed before it. Resetting
        // here keeps a callback from appending to a list that is gone.
        client.reset();
        // The recording listener captures this fixture, so it must be replaced before the fixture
        // is destroyed.
        Logger::setRootListener(&Logger::printRecord);
        Logger::setRootLevel(_previousLevel);
    }

    ReliableWebSocketConfig config()
    {
        ReliableWebSocketConfig config;
        config.url = hub().url(QStringLiteral("token-1"));
        config.tokenProvider = []() -> QCoro::Task<QString> { co_return QStringLiteral("token-1"); };
        config.onMessage = [this](const QJsonObject &payload, qint64 seq) { messages.append({payload, seq}); };
        config.onConnectionStateChange = [this](ConnectionState state) { states << state; };
        config.onSendFailure = [this](const SendFailure &failure) { failures << failure; };
        // Joins text and id into one string, so an error "busy" without an id is recorded as "busy
        // | (none)".
        config.onServerError = [this](const QString &message, const std::optional<QString> &clientMsgId) {
            serverErrors << message + QStringLiteral(" | ") + clientMsgId.value_or(QStringLiteral("(none)"));
        };
        config.onAuthFailure = [this](const std::optional<QString> &reason) {
            authFailures << reason.value_or(QStringLiteral("(none)"));
        };
        config.onAck = [this](const QString &clientMsgId, qint64 messageId) {
            acks << qMakePair(clientMsgId, messageId);
        };
        return config;
    }

    // A second call replaces the client and invalidates the earlier reference, while the database
    // and the recorded lists carry over.
    ReliableWebSocketClient &makeClient()
    {
        client = std::make_unique<ReliableWebSocketClient>(config(), clock, database);
        return *client;
    }

    // Connects and waits until the recovery after the authentication is complete.
    void connectAndRecover()
    {
        if (!client)
            makeClient();
        // Taken before connecting, so an earlier recovery can't satisfy the wait: with 1 already
        // completed, it waits for 2.
        const int completed = client->completedSyncRecoveries();
        startDetached(client->connect());
        ASSERT_TRUE(waitFor([&] { return client->completedSyncRecoveries() > completed; }))
            << lines.join(QLatin1Char('\n')).toStdString();
    }

    QString send(const QJsonObject &payload) { return testing_support::await(client->send(payload)); }

    // Loopback I/O needs the event loop; time itself only moves through the clock.
    static bool waitFor(const std::function<bool()> &condition) { return testing_support::waitUntil(condition); }

    // Matches case-sensitively against the whole formatted line, including logger name and level;
    // a line holding the text twice counts once.
    int linesWith(const QString &text) const
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); }));
    }

    FakeWebSocketHub &hub() { return backend.webSocket(); }

    static QJsonObject textPayload(const QString &content)
    {
        return QJsonObject{{QStringLiteral("conversation_id"), 7},
                           {QStringLiteral("content"), content},
                           {QStringLiteral("message_type"), QStringLiteral("text")}};
    }

    // A frame without a payload or id reads as an empty string and so doesn't match a real id. Two
    // results mean the same id was sent twice.
    QList<QJsonObject> sendFramesFor(const QString &clientMsgId)
    {
        QList<QJsonObject> frames;
        for (const QJsonObject &frame : hub().framesOfType(QStringLiteral("send_message"))) {
            if (frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("client_msg_id")).toString()
                == clientMsgId)
                frames << frame;
        }
        return frames;
    }

    // No counter stored: a first sign-in on this machine.
    bool startsAfresh = false;
    // Declaration order matters from here: routes needs the backend, the database path needs the
    // directory, and reverse destruction closes the database before the directory is removed.
    FakeBackend backend;
    RealtimeRoutes routes{backend.webSocket()};
    ManualClock clock;
    QTemporaryDir dir;
    AppDatabase database{dir.filePath(QStringLiteral("ws_cache.db"))};
    std::unique_ptr<ReliableWebSocketClient> client;

    QStringList lines;
    QList<Delivered> messages;
    QList<ConnectionState> states;
    QList<SendFailure> failures;
    QStringList serverErrors;
    QStringList authFailures;
    QList<QPair<QString, qint64>> acks;

private:
    LogLevel _previousLevel = LogLevel::Info;
};

} // namespace realtime
