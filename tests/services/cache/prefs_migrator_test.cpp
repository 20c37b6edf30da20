/*
 * Runs the preferences migrator on a real store file in a temporary directory and checks the
 * stamped version, the other keys and the log. The store is opened again before saved values are
 * checked, so they come from the file. Captured log lines tell whether a migration ran, was
 * skipped or failed.
 */
#include "services/cache/prefs_migrator.h"

#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

class PrefsMigratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown has to put the old one back before the
        // fixture is gone.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    void TearDown() override { setLogSink(_previousSink); }

    // Opens the store afresh from its file, as a new start of the client does.
    std::shared_ptr<PreferencesStore> open()
    {
        return await(PreferencesStore::open(dir.filePath("prefs.json"),
                                            std::make_shared<FileSecretStore>(dir.filePath("secrets.json"))));
    }

    QTemporaryDir dir;
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(PrefsMigratorTest, FreshInstallIsStampedOnceAndOtherKeysStay)
{
    await(open()->setString("theme_mode", "dark"));
    await(PrefsMigrator::run(open()));
    EXPECT_EQ(log, QStringList{"[PrefsMigrator] 0 → 1"});

    const auto reopened = open();
    EXPECT_EQ(reopened->getInt("__prefs_schema_version"), 1);
    EXPECT_EQ(reopened->getString("theme_mode"), "dark");

    log.clear();
    // A store already at version 1 is left alone without a log line.
    await(PrefsMigrator::run(reopened));
    EXPECT_TRUE(log.isEmpty());
}

// A higher version is lowered as well.
TEST_F(PrefsMigratorTest, AnyOtherVersionIsSetToTheCurrentOne)
{
    await(open()->setInt("__prefs_schema_version", 2));
    await(PrefsMigrator::run(open()));
    EXPECT_EQ(log, QStringList{"[PrefsMigrator] 2 → 1"});
    EXPECT_EQ(open()->getInt("__prefs_schema_version"), 1);
}

TEST_F(PrefsMigratorTest, FailuresArePrintedAndSwallowed)
{
    // The version is stored as a string where a number is expected, which makes the run fail and
    // leaves the value untouched.
    await(open()->setString("__prefs_schema_version", "1"));
    await(PrefsMigrator::run(open()));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith("[PrefsMigrator] migration failed (non-fatal): ")) << qPrintable(log.first());
    EXPECT_EQ(open()->getString("__prefs_schema_version"), "1");

    log.clear();
    await(PrefsMigrator::run(nullptr));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith("[PrefsMigrator] migration failed (non-fatal): "));
}

} // namespace
