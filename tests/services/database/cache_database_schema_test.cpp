/*
 * Checks the local database layer against an in-memory SQLite database that the app migration has
 * just set up. The tests follow data in both directions: companions go through the writer into the
 * tables, and rows come back as plain records through the single-row reader or the list reader.
 * Table descriptors supply the SQL for both sides, so their create statements are compared as
 * exact text. Some tests write raw SQL instead, to show what the schema refuses without help from
 * the writer. The last test needs no stored rows and covers the text, JSON, hash and equality
 * helpers of the records.
 */
#include "platform/async/clock.h"
#include "platform/sql/sql_connection.h"
#include "platform/sql/sql_exception.h"
#include "services/database/app_database_migration.h"
#include "services/database/app_meta_table.h"
#include "services/database/cache_table.h"
#include "services/database/companion_writer.h"
#include "services/database/conversations_table.h"
#include "services/database/invalid_data_exception.h"
#include "services/database/messages_table.h"
#include "services/database/offline_queue_table.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own empty connection and
// row ids start afresh.
class CacheSchemaTest : public ::testing::Test {
protected:
    ManualClock clock;
    SqlConnection db{QStringLiteral(":memory:")};

    // The migration has to run before a test body touches a table, because the connection itself
    // starts with no schema.
    void SetUp() override { AppDatabaseMigration(clock).open(db); }

    qint64 count(const QString &table)
    {
        // A table name cannot be bound as a parameter, so it is joined into the SQL. COUNT(*)
        // yields one row even for an empty table, which is why the result is dereferenced
        // directly.
        return db.selectOne(QStringLiteral("SELECT COUNT(*) FROM ") + table)->at(0).toInt64();
    }
    MessagesTableData message(qint64 id)
    {
        // Reads through the row reader, and the result is dereferenced unchecked, so the id must
        // already be stored.
        return MessagesTableData::fromRow(
            *db.selectOne(MessagesTableDescriptor::table().selectAll() + QStringLiteral(" WHERE id = ?"), {id}));
    }
};

TEST_F(CacheSchemaTest, CreateStatementsFollowTheColumnTables)
{
    // The comparison is on exact text, so a change in column order, a default or a CHECK shows up
    // here. The adjacent raw strings join into one statement.
    EXPECT_EQ(
        MessagesTableDescriptor::table().createStatement(),
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "messages_table" ("id" INTEGER NOT NULL, "conversation_id" INTEGER NOT NULL, )"
            R"("sender_id" INTEGER NOT NULL, "content" TEXT NULL, "media_url" TEXT NULL, "related_id" INTEGER NULL, )"
            R"("message_type" TEXT NOT NULL DEFAULT 'text', "is_read" INTEGER NOT NULL DEFAULT 0 CHECK ("is_read" IN (0, 1)), )"
            R"("created_at" INTEGER NULL, "request_id" TEXT NULL, "client_msg_id" TEXT NULL, "seq" INTEGER NULL, )"
            R"("status" TEXT NOT NULL DEFAULT 'sent', "upload_progress" REAL NULL, "quote_message_id" INTEGER NULL, )"
            R"("quote_preview" TEXT NULL, "is_recalled" INTEGER NOT NULL DEFAULT 0 CHECK ("is_recalled" IN (0, 1)), )"
            R"("failure_code" TEXT NULL, "failure_message" TEXT NULL, "retryable" INTEGER NULL CHECK ("retryable" IN (0, 1)), )"
            R"(PRIMARY KEY ("id"));)"));
    // SQLite accepts AUTOINCREMENT only directly on an INTEGER PRIMARY KEY column, so this key is
    // declared inline and not in a closing PRIMARY KEY clause as in the other two tables.
    EXPECT_EQ(OfflineQueueTableDescriptor::table().createStatement(),
              QStringLiteral(
                  R"(CREATE TABLE IF NOT EXISTS "offline_queue" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, )"
                  R"("cache_key" TEXT NOT NULL, "data" TEXT NOT NULL, "action" TEXT NOT NULL DEFAULT 'write', )"
                  R"("created_at" INTEGER NOT NULL);)"));
    EXPECT_EQ(CacheTableDescriptor::table().createStatement(),
              QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "cache" ("cache_key" TEXT NOT NULL, "data" TEXT NOT NULL, )"
                             R"("created_at" INTEGER NOT NULL, "ttl_seconds" INTEGER NOT NULL, )"
                             R"("data_version" INTEGER NOT NULL DEFAULT 1, PRIMARY KEY ("cache_key"));)"));
}

TEST_F(CacheSchemaTest, InsertTakesDefaultsForAbsentColumnsAndTheNextRowId)
{
    // The explicit id 41 sets the highest row id. The second companion leaves its id absent, so
    // SQLite assigns 41 + 1 = 42.
    MessagesTableCompanion first;
    first.id = qint64(41);
    first.conversationId = qint64(1);
    first.senderId = qint64(2);
    CompanionWriter::insertOrUpdate(db, MessagesTableDescriptor::table(), first.values());
    MessagesTableCompanion minimal;
    minimal.conversationId = qint64(1);
    minimal.senderId = qint64(2);
    CompanionWriter::insertOrUpdate(db, MessagesTableDescriptor::table(), minimal.values());

    // Type and status were never written, so "text" and "sent" must come from the column defaults.
    // Fields left untouched here check that the remaining absent columns read back as the record's
    // own initial values.
    MessagesTableData expected;
    expected.id = 42;
    expected.conversationId = 1;
    expected.senderId = 2;
    expected.messageType = QStringLiteral("text");
    expected.status = QStringLiteral("sent");
    EXPECT_EQ(message(42), expected) << recordText(message(42)).toStdString();

    ConversationsTableCompanion conversation;
    // Only the id is given, so this write passes just because no other conversation column is
    // required.
    conversation.id = qint64(9);
    CompanionWriter::insertOrUpdate(db, ConversationsTableDescriptor::table(), conversation.values());
    const ConversationsTableData stored =
        ConversationsTableData::fromRow(*db.selectOne(ConversationsTableDescriptor::table().selectAll()));
    ConversationsTableData expectedConversation;
    expectedConversation.id = 9;
    expectedConversation.lastMessageType = QStringLiteral("text");
    EXPECT_EQ(stored, expectedConversation);
}

TEST_F(CacheSchemaTest, CompanionCheckRefusesTheWholeWriteAndNamesEachField)
{
    struct Case {
        const char *name;
        MessagesTableCompanion companion;
        QStringList refusals;
    };
    // Absent and NULL are different states with different refusals: this companion never mentions
    // the sender, while the next one sets it to NULL explicitly.
    MessagesTableCompanion noSender;
    noSender.conversationId = qint64(1);
    MessagesTableCompanion nullSender = noSender;
    nullSender.senderId = CompanionValue<qint64>::null();
    // Two faults in one companion: the check must collect both instead of stopping at the first,
    // and list them in column order, conversation before status.
    MessagesTableCompanion nullStatusNoConversation;
    nullStatusNoConversation.senderId = qint64(2);
    nullStatusNoConversation.status = CompanionValue<QString>::null();
    const QList<Case> cases = {
        {"sender absent", noSender, {QStringLiteral("senderId: required")}},
        {"sender NULL", nullSender, {QStringLiteral("senderId: NULL not allowed")}},
        {"two fields",
         nullStatusNoConversation,
         {QStringLiteral("conversationId: required"), QStringLiteral("status: NULL not allowed")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A plain try block is used because the refusal list has to be inspected. ADD_FAILURE does
        // not leave the loop, so the later cases still run.
        try {
            CompanionWriter::insertOrUpdate(db, MessagesTableDescriptor::table(), c.companion.values());
            ADD_FAILURE() << "write accepted";
        } catch (const InvalidDataException &e) {
            EXPECT_EQ(e.refusals(), c.refusals);
        }
    }
    // None of the three refused writes may leave a row behind, not even one holding only the valid
    // fields.
    EXPECT_EQ(count(QStringLiteral("messages_table")), 0);

    // An update may leave columns absent but still may not set a NOT NULL column to NULL. No
    // conversation with id 1 was stored, so the refusal does not depend on a matching row.
    ConversationsTableCompanion nullType;
    nullType.lastMessageType = CompanionValue<QString>::null();
    EXPECT_THROW(CompanionWriter::update(db, ConversationsTableDescriptor::table(), nullType.values(),
                                         QStringLiteral("id = ?"), {1}),
                 InvalidDataException);
}

TEST_F(CacheSchemaTest, SqliteItselfRefusesBadBooleansAndKeepsQueueIdsGrowing)
{
    // Raw SQL bypasses the companion check, leaving the CHECK constraints to refuse values on
    // either side of 0 and 1. The nullable flag is held to the same range.
    for (const SqlValue &flag : {SqlValue(2), SqlValue(-1)}) {
        EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO messages_table (conversation_id, sender_id, is_read) "
                                               "VALUES (1, 2, ?)"),
                                {flag}),
                     SqlException);
        EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO messages_table (conversation_id, sender_id, retryable) "
                                               "VALUES (1, 2, ?)"),
                                {flag}),
                     SqlException);
    }
    // NULL passes because NULL IN (0, 1) evaluates to NULL, and SQLite fails a CHECK only when it
    // is false.
    db.execute(
        QStringLiteral("INSERT INTO messages_table (conversation_id, sender_id, retryable) VALUES (1, 2, NULL)"));

    // The rows get ids 1, 2 and 3. After 3 is deleted the next insert must get 4; without
    // AUTOINCREMENT SQLite would take the highest remaining id plus one and hand out 3 again.
    for (int i = 0; i < 3; ++i)
        db.execute(QStringLiteral("INSERT INTO offline_queue (cache_key, data, created_at) VALUES ('k', 'd', 1)"));
    db.execute(QStringLiteral("DELETE FROM offline_queue WHERE id = 3"));
    db.execute(QStringLiteral("INSERT INTO offline_queue (cache_key, data, created_at) VALUES ('k', 'd', 1)"));
    EXPECT_EQ(db.lastInsertRowId(), 4);

    // The insert leaves out data_version, so the 1 read back is the column default.
    db.execute(QStringLiteral("INSERT INTO cache (cache_key, data, created_at, ttl_seconds) VALUES ('k', 'd', 1, 0)"));
    EXPECT_EQ(CacheTableData::fromRow(*db.selectOne(CacheTableDescriptor::table().selectAll())).dataVersion, 1);
}

TEST_F(CacheSchemaTest, RowReaderUsesThePrefixAndRefusesNullInNotNullColumns)
{
    const QStringList bare = {QStringLiteral("key"), QStringLiteral("value"), QStringLiteral("updated_at")};
    QStringList prefixed;
    for (const QString &name : bare)
        prefixed << QStringLiteral("m.") + name;
    const AppMetaTableData expected{QStringLiteral("schema_version"), QStringLiteral("2"), 5};

    // The row reader looks columns up by name: bare names need no prefix, "m.key" needs the prefix
    // "m", and prefixed names without it count as missing columns. The last case has the right
    // names but a NULL value.
    EXPECT_EQ(AppMetaTableData::fromRow(SqlRow(bare, expected.values())), expected);
    EXPECT_EQ(AppMetaTableData::fromRow(SqlRow(prefixed, expected.values()), QStringLiteral("m")), expected);
    EXPECT_THROW(AppMetaTableData::fromRow(SqlRow(prefixed, expected.values())), SqlException);
    EXPECT_THROW(AppMetaTableData::fromRow(SqlRow(bare, {QStringLiteral("k"), SqlValue(), 5})), SqlException);
}

// The list reader checks the column names once per result and then takes
// values by position: it must read exactly what the row reader reads, and
// refuse a select whose columns are not the table's in table order.
TEST_F(CacheSchemaTest, ListReaderReadsWhatTheRowReaderReadsAndRefusesOtherColumns)
{
    // One row fills a text, a real and a nullable boolean column, and the other leaves them
    // absent. Storing false rather than true shows that it stays distinct from NULL.
    MessagesTableCompanion full;
    full.id = qint64(1);
    full.conversationId = qint64(5);
    full.senderId = qint64(2);
    full.content = QStringLiteral("你好");
    full.uploadProgress = 0.5;
    full.retryable = false;
    MessagesTableCompanion bare;
    bare.id = qint64(2);
    bare.conversationId = qint64(5);
    bare.senderId = qint64(3);
    CompanionWriter::insertOrUpdateAll(db, MessagesTableDescriptor::table(), {full.values(), bare.values()});

    const QString ordered = MessagesTableDescriptor::table().selectAll() + QStringLiteral(" ORDER BY id");
    // The right-hand side comes from the row reader, so this compares the two readers. The literal
    // checks below catch a mistake that both would share.
    EXPECT_EQ(selectRecords<MessagesTableData>(db, ordered), (QList<MessagesTableData>{message(1), message(2)}));
    EXPECT_EQ(message(1).uploadProgress, 0.5);
    EXPECT_EQ(message(1).retryable, false);
    EXPECT_EQ(message(2).content, std::nullopt);
    EXPECT_TRUE(selectRecords<MessagesTableData>(
                    db, MessagesTableDescriptor::table().selectAll() + QStringLiteral(" WHERE id = ?"), {qint64(3)})
                    .isEmpty());

    // The key filter limits the result to this row, whatever else the table holds.
    db.execute(QStringLiteral("INSERT INTO app_meta (key, value, updated_at) VALUES ('k', 'v', 1)"));
    EXPECT_EQ(selectRecords<AppMetaTableData>(db, AppMetaTableDescriptor::table().selectAll()
                                                      + QStringLiteral(" WHERE key = 'k'")),
              (QList<AppMetaTableData>{{QStringLiteral("k"), QStringLiteral("v"), 1}}));
    // Swapped key and value are both text, so reading by position alone would succeed with the
    // values exchanged; only the name check can catch it.
    const QStringList refused = {
        QStringLiteral("SELECT value, key, updated_at FROM app_meta"), // two texts swapped
        QStringLiteral("SELECT key, value FROM app_meta"),             // a column short
        QStringLiteral("SELECT key, value, updated_at, key FROM app_meta"),
        QStringLiteral("SELECT key, NULL AS value, updated_at FROM app_meta"), // NULL in a NOT NULL column
    };
    for (const QString &sql : refused)
        EXPECT_THROW(selectRecords<AppMetaTableData>(db, sql), SqlException) << sql.toStdString();
}

TEST_F(CacheSchemaTest, RecordsPrintCompareHashAndWriteJson)
{
    const AppMetaTableData meta{QStringLiteral("schema_version"), QStringLiteral("2"), 5};
    EXPECT_EQ(recordText(meta), QStringLiteral("AppMetaTableData(key: schema_version, value: 2, updatedAt: 5)"));

    MessagesTableData m;
    m.id = 1;
    m.isRead = true;
    m.retryable = false;
    const QJsonObject json = recordJson(m);
    // JSON keeps all 20 columns, with empty ones as null. A missing key would read as undefined,
    // for which isNull() is false, so the content check also proves the key is there.
    EXPECT_EQ(json.size(), 20);
    EXPECT_EQ(json.value(QStringLiteral("isRead")), QJsonValue(true));
    EXPECT_EQ(json.value(QStringLiteral("retryable")), QJsonValue(false));
    EXPECT_TRUE(json.value(QStringLiteral("content")).isNull());
    EXPECT_TRUE(recordText(m).endsWith(QStringLiteral("failureMessage: null, retryable: false)")));
    // The seven NOT NULL columns plus retryable, which holds a value.
    EXPECT_EQ(recordColumns(m).size(), 8);

    // QJsonObject returns its keys sorted, hence createdAt before data here, unlike the table
    // order.
    const CacheTableData cache{QStringLiteral("k"), QStringLiteral("{}"), 1, 0, 1};
    EXPECT_EQ(recordJson(cache).keys(),
              (QStringList{QStringLiteral("cacheKey"), QStringLiteral("createdAt"), QStringLiteral("data"),
                           QStringLiteral("dataVersion"), QStringLiteral("ttlSeconds")}));

    MessagesTableData other = m;
    EXPECT_EQ(qHash(other), qHash(m));
    // Zero must not be confused with an empty seq, either by equality or by the hash.
    other.seq = 0;
    EXPECT_NE(other, m);
    EXPECT_NE(qHash(other), qHash(m));

    // The text tells a field never set ("absent") from one set to NULL ("null").
    MessagesTableCompanion companion;
    companion.id = qint64(1);
    companion.content = CompanionValue<QString>::null();
    EXPECT_TRUE(companionText(companion).startsWith(
        QStringLiteral("MessagesTableCompanion(id: 1, conversationId: absent, senderId: absent, content: null,")));
}

} // namespace
