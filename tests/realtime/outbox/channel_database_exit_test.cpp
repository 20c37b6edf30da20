#include "platform/sql/sql_connection.h"
#include "realtime/database/app_database.h"
#include "support/child_role.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace realtime {
namespace {

constexpr int kSettledSends = 200;
constexpr qint64 kCounter = 4321;

// A run that ends as soon as its channel work is queued: sends stored and
// settled (a settled send's row is deleted) and the counter moved, none of it
// awaited while main returns.
int quitWithChannelWritesQueued(const QStringList &arguments)
{
    qputenv("KARVO_DATA_ROOT", arguments.value(0).toUtf8());
    AppDatabase &database = AppDatabase::instance();
    bool anyDone = false;
    for (int n = 1; n <= kSettledSends; ++n) {
        const QString id = QStringLiteral("sent-%1").arg(n);
        QCoro::Task<> storing = database.insertPending(id, QStringLiteral("{}"), n);
        QCoro::Task<qint64> settling = database.ackPendingMessage(id);
        anyDone = anyDone || storing.isReady() || settling.isReady();
    }
    QCoro::Task<> unsent = database.insertPending(QStringLiteral("unsent"), QStringLiteral("{}"), kSettledSends + 1);
    QCoro::Task<> counting = database.updateLastReceivedSeq(kCounter);
    return anyDone || unsent.isReady() || counting.isReady() ? 4 : 0; // all still queued
}

const bool channelWritesRoleRegistered =
    testing_support::registerChildRole(QStringLiteral("quit-with-channel-writes"), &quitWithChannelWritesQueued);

// The test main ends like the client's: what the channel queued in its
// database lands before the process ends. A lost delete would send a settled
// message again at the next start; a lost counter would deliver events twice.
TEST(ChannelDatabaseAtExit, AProgramThatQuitsWithChannelWritesQueuedStillLandsThem)
{
    ASSERT_TRUE(channelWritesRoleRegistered);
    QTemporaryDir root;
    const std::unique_ptr<QProcess> child =
        testing_support::startChildRole(QStringLiteral("quit-with-channel-writes"), {root.path()});
    ASSERT_TRUE(child->waitForFinished(30'000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child->exitCode(), 0);

    SqlConnection stored(QDir(root.path()).filePath(QStringLiteral("documents/ws_cache.db")));
    const auto rows = stored.select(QStringLiteral("SELECT client_msg_id FROM outbox"));
    ASSERT_EQ(rows.size(), 1) << "only the unsent send is left";
    EXPECT_EQ(rows.first().value(u"client_msg_id").toText(), QStringLiteral("unsent"));
    const auto counter = stored.selectOne(QStringLiteral("SELECT last_received_seq FROM sync_state"));
    ASSERT_TRUE(counter.has_value());
    EXPECT_EQ(counter->value(u"last_received_seq").toInt64(), kCounter);
}

} // namespace
} // namespace realtime
