/*
 * Exercises the synchronous SQLite wrapper: values bound and read back, typed reads, error codes,
 * statements, tracing, transactions and user functions. The fixture gives each test its own
 * in-memory database with one small table, so rows never carry over between tests. Errors are
 * expected as SqlException, with SQLite's extended code where a constraint fails. The final test
 * uses a file instead, because it needs data that outlives a connection.
 */
#include "platform/sql/sql_connection.h"
#include "platform/sql/sql_exception.h"
#include "platform/sql/sql_transaction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>

namespace {

class SqlConnectionTest : public ::testing::Test {
protected:
    SqlConnection db{QStringLiteral(":memory:")};

    void SetUp() override
    {
        // Column v has no declared type, so SQLite stores each value in the class it was bound
        // with instead of converting it. The CHECK on flag gives the misuse test a constraint to
        // break.
        db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v, flag INTEGER CHECK (flag IN (0, 1)));"));
    }

    int rowCount() { return int(db.selectOne(QStringLiteral("SELECT COUNT(*) FROM t"))->at(0).toInt64()); }
};

TEST_F(SqlConnectionTest, EveryStorageClassRoundTripsThroughBoundParameters)
{
    // Empty text and NULL must stay distinct, and the first blob needs its explicit length because
    // it begins with a zero byte. The large integer is 2^53 + 1, which a double would round to
    // 2^53.
    const QList<SqlValue> values = {
        SqlValue(),
        SqlValue(qint64(9'007'199'254'740'993)), // above 2^53: must not pass through a double
        SqlValue(qint64(-1)),
        SqlValue(2.5),
        SqlValue(QStringLiteral("卡沃 text")),
        SqlValue(QStringLiteral("")),
        SqlValue(QByteArray("\x00\x01\xff", 3)),
        SqlValue(QByteArray()),
        SqlValue(true),
    };
    for (const SqlValue &value : values)
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {value});

    const QList<SqlRow> rows = db.select(QStringLiteral("SELECT v FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // The type is checked as well as the value, so that a silent change of storage class shows
        // up by itself.
        EXPECT_EQ(rows[i].at(0).type(), values[i].type());
        EXPECT_EQ(rows[i].value(u"v"), values[i]);
    }
    // SQLite has no boolean class: true is stored as the integer 1.
    EXPECT_EQ(rows.last().at(0).toInt64(), 1);
}

TEST_F(SqlConnectionTest, TypedReadsRefuseNullAndOtherStorageClasses)
{
    EXPECT_THROW(SqlValue().toInt64(), SqlException);
    // Text is not parsed into a number, even when it looks like one.
    EXPECT_THROW(SqlValue(QStringLiteral("12")).toInt64(), SqlException);
    EXPECT_THROW(SqlValue(1.5).toText(), SqlException);
    // Widening an integer to a double is the one conversion accepted here.
    EXPECT_EQ(SqlValue(qint64(3)).toDouble(), 3.0);
    // The optional reads turn NULL into nullopt instead of throwing, while a stored 0 is a real
    // false and not a missing value.
    EXPECT_EQ(SqlValue().toOptionalText(), std::nullopt);
    EXPECT_EQ(SqlValue(qint64(0)).toOptionalBool(), std::optional<bool>(false));
    EXPECT_THROW(SqlRow().value(u"missing"), SqlException);
}

TEST_F(SqlConnectionTest, TextThatLooksLikeSqlStaysData)
{
    // Pasted into the statement, the quote would end the literal and the rest would run as SQL.
    // Bound as a parameter, it is never parsed, both when stored and when compared.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
    db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {hostile});
    EXPECT_EQ(db.selectOne(QStringLiteral("SELECT v FROM t WHERE v = ?"), {hostile})->at(0).toText(), hostile);
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SqlConnectionTest, RefusesMisuseInsteadOfGuessing)
{
    struct Case {
        const char *name;
        std::function<void()> call;
        int code;
    };
    // The cases run in order on the same table, so rows left by one are visible to the next.
    const QList<Case> cases =
        {
            {"too few parameters", [&] { db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {1}); },
             SQLITE_RANGE},
            {"too many parameters",
             [&] {
        db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {1, 2});
             },
             SQLITE_RANGE},
            {"two statements in one prepare", [&] { db.execute(QStringLiteral("DELETE FROM t; DROP TABLE t")); },
             SQLITE_MISUSE},
            {"syntax error", [&] { db.execute(QStringLiteral("SELEC 1")); }, SQLITE_ERROR},
            {"check constraint", [&] { db.execute(QStringLiteral("INSERT INTO t (flag) VALUES (?)"), {2}); },
             SQLITE_CONSTRAINT_CHECK},
            {"duplicate key",
             [&] {
        // The first insert succeeds and the second breaks the key. Row 7 stays behind and is the
        // single row counted at the end.
        db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {7});
        db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {7});
             },
             SQLITE_CONSTRAINT_PRIMARYKEY},
                      };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const SqlException &e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // The refused two-statement text must not have run its first half either.
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SqlConnectionTest, ReportsLastInsertRowIdAndChanges)
{
    db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {41, QStringLiteral("a")});
    // Without an explicit id SQLite takes the largest one plus one, here 41 + 1 = 42.
    db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QStringLiteral("b")});
    EXPECT_EQ(db.lastInsertRowId(), 42);
    // Both rows, 41 and 42, match the condition, so two changes are reported; the delete below
    // matches none and reports 0.
    EXPECT_EQ(db.execute(QStringLiteral("UPDATE t SET v = ? WHERE id >= ?"), {QStringLiteral("c"), 41}), 2);
    EXPECT_EQ(db.changes(), 2);
    EXPECT_EQ(db.execute(QStringLiteral("DELETE FROM t WHERE id = ?"), {999}), 0);
}

TEST_F(SqlConnectionTest, StatementCanBeSteppedResetAndRebound)
{
    SqlStatement insert = db.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)"));
    for (int i = 0; i < 3; ++i) {
        // Parameters are numbered from 1, columns from 0 as in the reads below.
        insert.bind(1, qint64(i * 10));
        // step() returns true when a row is ready, and an insert yields none.
        EXPECT_FALSE(insert.step());
        // SQLite refuses to bind to a statement that was stepped and not reset, so the next round
        // depends on this.
        insert.reset();
    }
    insert.finalize();
    EXPECT_THROW(insert.step(), SqlException);

    SqlStatement select = db.prepare(QStringLiteral("SELECT v AS value FROM t WHERE v >= ? ORDER BY v"));
    // The loop stored 0, 10 and 20, so a bound of 10 leaves two rows and the third step reports
    // the end.
    select.bind(1, qint64(10));
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnName(0), QStringLiteral("value"));
    EXPECT_EQ(select.column(0).toInt64(), 10);
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.row().value(u"value").toInt64(), 20);
    EXPECT_FALSE(select.step());
}

TEST_F(SqlConnectionTest, TraceSeesEveryStatementUntilSwitchedOff)
{
    QStringList seen;
    db.setTrace([&seen](const QString &sql) { seen << sql; });
    db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {1});
    db.select(QStringLiteral("SELECT v FROM t"));
    // An empty function switches tracing off, so the next select must not be recorded.
    db.setTrace({});
    db.select(QStringLiteral("SELECT id FROM t"));
    // The trace shows the text with its placeholder, not the bound value.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("INSERT INTO t (v) VALUES (?)"), QStringLiteral("SELECT v FROM t")}));
}

TEST_F(SqlConnectionTest, TransactionCommitsOrRollsBackOnError)
{
    inTransaction(db, [](SqlConnection &c) { c.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {1}); });
    EXPECT_EQ(rowCount(), 1);

    EXPECT_THROW(inTransaction(
                     db,
                     [](SqlConnection &c) {
        // This insert succeeds first, so the unchanged count afterwards proves that the rollback
        // took it out again.
        c.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {2});
        c.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {1}); // duplicate
                     }),
                 SqlException);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_FALSE(db.inTransaction());

    {
        // Leaving the scope without a commit rolls back, so row 3 disappears.
        SqlTransaction abandoned(db);
        db.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {3});
    }
    EXPECT_EQ(rowCount(), 1);
    // The result of the callback is passed on after the commit: one inserted row. Rows 1 and 4
    // remain.
    EXPECT_EQ(inTransaction(
                  db, [](SqlConnection &c) { return c.execute(QStringLiteral("INSERT INTO t (id) VALUES (?)"), {4}); }),
              1);
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(SqlConnectionTest, UserFunctionsTakeArgumentsAndReportErrors)
{
    // An argument count of -1 tells SQLite to accept any number of arguments.
    db.createFunction(QStringLiteral("joined"), -1, [](const QList<SqlValue> &args) {
        QStringList parts;
        for (const SqlValue &a : args)
            parts << a.toDisplayText();
        return SqlValue(parts.join(QLatin1Char('|')));
    });
    db.createFunction(QStringLiteral("strict_half"), 1, [](const QList<SqlValue> &args) {
        // The cast comes before the division, so 5 gives 2.5 and not 2. The exception thrown for
        // text has to come out of the query as an SQL error that keeps its message.
        return SqlValue(double(args.at(0).toInt64()) / 2); // text throws
    });

    EXPECT_EQ(db.selectOne(QStringLiteral("SELECT joined(?, ?, NULL)"), {1, QStringLiteral("b")})->at(0).toText(),
              QStringLiteral("1|b|null"));
    EXPECT_EQ(db.selectOne(QStringLiteral("SELECT strict_half(?)"), {5})->at(0).toDouble(), 2.5);
    try {
        db.selectOne(QStringLiteral("SELECT strict_half(?)"), {QStringLiteral("x")});
        ADD_FAILURE() << "no exception";
    } catch (const SqlException &e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
        EXPECT_TRUE(e.message().contains(QStringLiteral("expected INTEGER"))) << e.message().toStdString();
    }
    // The function was registered for exactly one argument, so a call with two is an error.
    EXPECT_THROW(db.selectOne(QStringLiteral("SELECT strict_half(1, 2)")), SqlException);
}

TEST(SqlConnectionFile, UserVersionPersistsAndClosedConnectionRefusesWork)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.db"));
    {
        SqlConnection db(path);
        // SQLite gives a new database the user version 0, and the number is stored in the file
        // itself, which is why a later connection reads 7.
        EXPECT_EQ(db.userVersion(), 0);
        db.setUserVersion(7);
        db.close();
        EXPECT_FALSE(db.isOpen());
        EXPECT_THROW(db.exec(QStringLiteral("SELECT 1")), SqlException);
    }
    EXPECT_EQ(SqlConnection(path).userVersion(), 7);
    EXPECT_THROW(SqlConnection(dir.filePath(QStringLiteral("missing/dir/x.db"))), SqlException);
}

} // namespace
