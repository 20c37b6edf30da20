#include "services/chat/local_db_service.h"

#include "platform/async/clock.h"
#include "platform/sql/sql_connection.h"
#include "services/database/app_database.h"
#include "services/database/app_database_migration.h"
#include "support/await_task.h"
#include "support/child_role.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kConversation = 5;
constexpr int kQueuedMessages = 200;

// A run of the application's own database service that ends as soon as its
// work is queued: a user's database is being created (on its own thread)
// and written to while main returns.
int quitDuringMigration(const QStringList &arguments)
{
    qputenv("KARVO_DATA_ROOT", arguments.value(0).toUtf8());
    LocalDbService &service = LocalDbService::instance();
    QCoro::Task<> opening = service.init(QStringLiteral("7"));
    if (!opening.isReady() || !service.hasDatabase())
        return 3;
    QList<Message> messages;
    for (qint64 id = 1; id <= kQueuedMessages; ++id) {
        Message message;
        message.id = id;
        message.conversationId = kConversation;
        message.senderId = 2;
        message.content = QStringLiteral("queued at exit");
        message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + id);
        messages.append(message);
    }
    QCoro::Task<> writing = service.insertMessages(std::move(messages));
    return writing.isReady() ? 4 : 0; // still queued behind the migration
}

const bool registered =
    testing_support::registerChildRole(QStringLiteral("quit-during-migration"), &quitDuringMigration);

// The test main ends like the client's: the database's queued work finishes
// on its thread before the program's statics (the clock the migration stamps
// its meta row with among them) are destroyed, and nothing of it is lost.
TEST(LocalDbServiceAtExit, AProgramThatQuitsDuringTheMigrationStillLandsItsQueuedWrites)
{
    ASSERT_TRUE(registered);
    QTemporaryDir root;
    const std::unique_ptr<QProcess> child =
        testing_support::startChildRole(QStringLiteral("quit-during-migration"), {root.path()});
    ASSERT_TRUE(child->waitForFinished(30'000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 0);

    const QString documents = QDir(root.path()).filePath(QStringLiteral("documents"));
    EXPECT_EQ(SqlConnection(QDir(documents).filePath(QStringLiteral("chat_7.db"))).userVersion(),
              AppDatabaseMigration::schemaVersion);
    ManualClock clock;
    const std::unique_ptr<AppDatabase> reopened = AppDatabase::forUser(QStringLiteral("7"), documents, clock);
    EXPECT_EQ(testing_support::await(reopened->getMessages(kConversation, 1000, 0)).size(), kQueuedMessages);
    testing_support::await(reopened->close());
}

} // namespace
