/*
 * Checks two start-up steps: stamping the preferences file with a schema version, and loading the
 * app's version and build number into a record. The preference tests write through one store, run
 * the migrator on a second and read the result through a third, so a value counts only once it has
 * reached the file in the temporary directory. The version tests share one static record, which is
 * put back to its defaults before and after each test.
 */
#include "services/app_runtime_info.h"
#include "services/prefs_migrator.h"

#include "platform/log/log.h"
#include "platform/prefs/preferences_errors.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"
#include "support/prompt_preference_writes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using testing_support::await;

namespace {

class PrefsMigratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this, so TearDown has to put the previous one back before the fixture
        // and its log are destroyed.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    void TearDown() override { setLogSink(_previousSink); }

    // Opens the store afresh from its file, as a new start of the client does.
    std::shared_ptr<PreferencesStore> open()
    {
        return await(PreferencesStore::open(dir.filePath("prefs.json"),
                                             std::make_shared<FileSecretStore>(dir.filePath("secrets.json")),
                                             testing_support::promptPreferenceWrites()));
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
    // A file without the version key counts as version 0, hence 0 → 1.
    EXPECT_EQ(log, QStringList{"[PrefsMigrator] 0 → 1"});

    const auto reopened = open();
    EXPECT_EQ(reopened->getInt("__prefs_schema_version"), 1);
    EXPECT_EQ(reopened->getString("theme_mode"), "dark");

    // Clearing the log judges the second run alone: the stored 1 equals the current version, so no
    // line is written.
    log.clear();
    await(PrefsMigrator::run(reopened));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PrefsMigratorTest, AnyOtherVersionIsSetToTheCurrentOne)
{
    // 2 is above the current version 1 and is still set back, so any difference counts, not just
    // an older version.
    await(open()->setInt("__prefs_schema_version", 2));
    await(PrefsMigrator::run(open()));
    EXPECT_EQ(log, QStringList{"[PrefsMigrator] 2 → 1"});
    EXPECT_EQ(open()->getInt("__prefs_schema_version"), 1);
}

TEST_F(PrefsMigratorTest, FailuresArePrintedAndSwallowed)
{
    // Text under a key that is read as an integer makes the run fail. The text must survive that
    // failure unchanged.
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

class AppRuntimeInfoTest : public ::testing::Test {
protected:
    void SetUp() override { AppRuntimeInfo::resetForTesting(); }
    void TearDown() override { AppRuntimeInfo::resetForTesting(); }
};

TEST_F(AppRuntimeInfoTest, StartsFromTheBuiltInDefaults)
{
    EXPECT_EQ(AppRuntimeInfo::current(), (AppRuntimeInfo{"1.0.1", 3}));
    EXPECT_EQ(AppRuntimeInfo::current().label(), "1.0.1 (3)");
}

TEST_F(AppRuntimeInfoTest, TakesWhatThePackageInformationStates)
{
    // Each field falls back by itself. "17a" is no whole number, so the build becomes 3 while
    // version 2.3.0 is kept; a blank version becomes 1.0.1 while build 17 is kept. Spaces around a
    // number and a leading sign are accepted: " -4 " gives -4 and "+8" gives 8.
    const struct {
        const char *version;
        const char *build;
        AppRuntimeInfo expected;
    } cases[] = {
        {"2.3.0", "17", {"2.3.0", 17}},
        {"2.3.0", "17a", {"2.3.0", 3}},
        {"2.3.0", "", {"2.3.0", 3}},
        {"  ", "17", {"1.0.1", 17}},
        {"", " -4 ", {"1.0.1", -4}},
        {"2.3.0", "+8", {"2.3.0", 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + "/" + c.build);
        // Without this reset a row would start from the record the row before it left, and not
        // from 1.0.1 and 3.
        AppRuntimeInfo::resetForTesting();
        const AppRuntimeInfo loaded = await(AppRuntimeInfo::load([&] { return PackageInfo{c.version, c.build}; }));
        EXPECT_EQ(loaded, c.expected);
        EXPECT_EQ(AppRuntimeInfo::current(), c.expected);
    }
    EXPECT_EQ((AppRuntimeInfo{"2.3.0", 17}.label()), "2.3.0 (17)");
}

TEST_F(AppRuntimeInfoTest, KeepsTheRecordWhenThePlatformCannotTell)
{
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void.
    const auto failing = []() -> PackageInfo { throw std::runtime_error("no package information"); };
    EXPECT_EQ(await(AppRuntimeInfo::load(failing)), (AppRuntimeInfo{"1.0.1", 3}));
    EXPECT_EQ(AppRuntimeInfo::current(), (AppRuntimeInfo{"1.0.1", 3}));
}

TEST_F(AppRuntimeInfoTest, LoadsTheBuildsOwnVersionByDefault)
{
    const PackageInfo package = packageInfo();
    const AppRuntimeInfo loaded = await(AppRuntimeInfo::load());
    EXPECT_EQ(loaded.version, package.version);
    EXPECT_EQ(QString::number(loaded.buildNumber), package.buildNumber);
    // Loading twice keeps the record: nothing is moved out of it on the way.
    EXPECT_EQ(await(AppRuntimeInfo::load()), loaded);
    EXPECT_EQ(AppRuntimeInfo::current(), loaded);
}

} // namespace
