#include "platform/log/logger.h"
#include "platform/sql/sql_connection.h"
#include "realtime/database/app_database.h"
#include "realtime/outbox/outbox_manager.h"
#include "support/await_task.h"
#include "support/child_role.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace realtime {
namespace {

using testing_support::await;

QString messageId(const QString &prefix, qint64 n)
{
    return prefix + QString::number(n);
}

// The child: sends without end into the outbox at arguments[0], ids
// arguments[1] + 1, 2, 3 ...; every second one is acknowledged (and so
// deleted). Each finished commit is reported on stdout, after the fact:
// "stored N" once the row is in, "acked N" once it is gone again.
int writeOutboxUntilKilled(const QStringList &arguments)
{
    Logger::setRootLevel(LogLevel::Severe);
    AppDatabase database(arguments.at(0));
    OutboxManager outbox(database);
    QTextStream out(stdout);
    for (qint64 n = 1; n <= 1'000'000; ++n) {
        const QString id = messageId(arguments.at(1), n);
        await(outbox.insertPending(id, QStringLiteral(R"({"content":"消息 %1"})").arg(n)));
        out << "stored " << n << Qt::endl;
        if (n % 2 == 0) {
            await(outbox.markPendingAcked(id));
            out << "acked " << n << Qt::endl;
        }
    }
    return 1; // never killed
}

[[maybe_unused]] const bool registered =
    testing_support::registerChildRole(QStringLiteral("outbox-writer"), &writeOutboxUntilKilled);

// What a child reported before it died.
struct Reports {
    QList<qint64> stored;
    QSet<qint64> acked;

    void read(const QByteArray &line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() != 2)
            return;
        if (words[0] == "stored")
            stored << words[1].toLongLong();
        else if (words[0] == "acked")
            acked.insert(words[1].toLongLong());
    }
};

QString textOf(const QString &path, const QString &sql)
{
    return SqlConnection(path).selectOne(sql)->at(0).toText();
}

// Three children in turn write into one file and are killed (SIGKILL) while
// they keep committing; after each, the file must hold every row a child
// reported and none it reported gone, and be consistent.
TEST(OutboxCrashTest, EveryCommittedSendSurvivesAKilledProcess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ws_cache.db"));
    QSet<QString> mustBePending;
    QSet<QString> mustBeGone;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString prefix = QStringLiteral("r%1-").arg(round);
        const std::unique_ptr<QProcess> child =
            testing_support::startChildRole(QStringLiteral("outbox-writer"), {path, prefix});
        ASSERT_TRUE(child->waitForStarted());

        Reports reports;
        while (reports.stored.size() < 40) {
            // A limit against a hang, not a measurement.
            ASSERT_TRUE(child->waitForReadyRead(30'000)) << "the child stopped reporting";
            while (child->canReadLine())
                reports.read(child->readLine());
        }
        child->kill();
        ASSERT_TRUE(child->waitForFinished(30'000));
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
        for (const QByteArray &line : child->readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                reports.read(line); // a line cut short by the kill reads as no report
        }

        // The last row reported stored may be halfway through its
        // acknowledgement; every other one has a known fate.
        const qint64 last = reports.stored.last();
        for (qint64 n : reports.stored) {
            const QString id = messageId(prefix, n);
            if (reports.acked.contains(n))
                mustBeGone.insert(id);
            else if (n != last || n % 2 != 0)
                mustBePending.insert(id);
        }

        EXPECT_EQ(textOf(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(textOf(path, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
        AppDatabase reopened(path);
        QSet<QString> pending;
        for (const OutboxItem &item : await(reopened.getPendingMessages()))
            pending.insert(item.clientMsgId);
        EXPECT_TRUE(pending.contains(mustBePending)) << "committed sends were lost";
        SqlConnection reader(path);
        for (const QString &id : mustBeGone) {
            EXPECT_EQ(reader.selectOne(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE client_msg_id = ?"), {id})
                          ->at(0)
                          .toInt64(),
                      0)
                << id.toStdString() << " was acknowledged yet still has a row";
        }
    }
}

} // namespace
} // namespace realtime
