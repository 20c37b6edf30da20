/*
 * Checks that numbered schema steps run in order, once each, and that the file's user version
 * records how far they got. The fixture offers three steps that note their number when they run,
 * and a switch that makes the third fail. Tests apply them to a file, then reopen it to see where
 * the next run starts.
 */
#include "platform/sql/sql_connection.h"
#include "platform/sql/sql_exception.h"
#include "platform/sql/sql_migrations.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SqlMigrationsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("m.db"));
    QStringList ran;
    bool failThird = false;

    // Builds a new list on each call. The steps capture the fixture and read failThird when they
    // run, so a test may change it between runs.
    SqlMigrations migrations()
    {
        SqlMigrations m;
        m.add(
             1,
             [this](SqlConnection &c) {
            ran << QStringLiteral("1");
            c.exec(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY)"));
             })
            .add(
                2,
                [this](SqlConnection &c) {
            ran << QStringLiteral("2");
            c.exec(QStringLiteral("ALTER TABLE a ADD COLUMN name TEXT"));
                })
            .add(3, [this](SqlConnection &c) {
                ran << QStringLiteral("3");
                c.exec(QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY)"));
                // The failure comes after the table is created, so there is something to undo.
                if (failThird)
                    throw SqlException(1, QStringLiteral("step 3 failed"));
            });
        return m;
    }
};

TEST_F(SqlMigrationsTest, NewFileRunsEveryStepInOrderOnceAndReopenRunsNothing)
{
    {
        SqlConnection db(path);
        EXPECT_EQ(migrations().apply(db), (QList<int>{1, 2, 3}));
        EXPECT_EQ(db.userVersion(), 3);
    }
    EXPECT_EQ(ran, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

    SqlConnection reopened(path);
    // The file is already at version 3, so no step is due and the result is empty.
    EXPECT_TRUE(migrations().apply(reopened).isEmpty());
    EXPECT_EQ(ran.size(), 3);
    // This works only if step 2 really added the name column.
    reopened.execute(QStringLiteral("INSERT INTO a (name) VALUES (?)"), {QStringLiteral("x")});
}

TEST_F(SqlMigrationsTest, FailedStepIsUndoneAndTheNextRunResumesThere)
{
    failThird = true;
    {
        SqlConnection db(path);
        EXPECT_THROW(migrations().apply(db), SqlException);
        // Steps 1 and 2 keep their effect and version; just the failed step is rolled back, so
        // table b must be absent.
        EXPECT_EQ(db.userVersion(), 2);
        EXPECT_FALSE(db.selectOne(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'b'")).has_value());
    }
    failThird = false;
    ran.clear();
    SqlConnection db(path);
    EXPECT_EQ(migrations().apply(db), (QList<int>{3}));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("3")}));
    EXPECT_EQ(db.userVersion(), 3);
}

TEST_F(SqlMigrationsTest, RefusesAFileNewerThanItsStepsAndOutOfOrderSteps)
{
    SqlConnection db(path);
    // Version 4 is beyond the last step, 3. The refusal must come before a step runs and leave the
    // number alone.
    db.setUserVersion(4);
    EXPECT_THROW(migrations().apply(db), SqlException);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(db.userVersion(), 4);

    SqlMigrations m;
    m.add(2, [](SqlConnection &) {});
    // Versions must rise strictly, so a repeated 2 is refused; 0 is refused too, being the version
    // of a new file.
    EXPECT_THROW(m.add(2, [](SqlConnection &) {}), std::invalid_argument);
    EXPECT_THROW(SqlMigrations().add(0, [](SqlConnection &) {}), std::invalid_argument);
}

} // namespace
