/*
 * Checks the app's version record: its defaults, how package information replaces them field by
 * field, and what remains when that information cannot be read. The record is static, so the
 * fixture resets it before and after each test, and the tests compare both what load returns and
 * what current holds afterwards.
 */
#include "services/system/app_runtime_info.h"

#include "support/await_task.h"
#include "support/prompt_preference_writes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using testing_support::await;

namespace {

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
    // A value that cannot be used costs only its own field: "17a" or an empty build gives 3 beside
    // version 2.3.0, and a blank version gives 1.0.1 beside build 17.
    const struct {
        const char *version;
        const char *build;
        AppRuntimeInfo expected;
    } cases[] = {
        {"2.3.0", "17", {"2.3.0", 17}}, {"2.3.0", "17a", {"2.3.0", 3}}, {"2.3.0", "", {"2.3.0", 3}},
        {"  ", "17", {"1.0.1", 17}},    {"", " -4 ", {"1.0.1", -4}},    {"2.3.0", "+8", {"2.3.0", 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + "/" + c.build);
        // Makes the expected 1.0.1 and 3 come from the defaults and not from the row before.
        AppRuntimeInfo::resetForTesting();
        const AppRuntimeInfo loaded = await(AppRuntimeInfo::load([&] { return PackageInfo{c.version, c.build}; }));
        EXPECT_EQ(loaded, c.expected);
        EXPECT_EQ(AppRuntimeInfo::current(), c.expected);
    }
    EXPECT_EQ((AppRuntimeInfo{"2.3.0", 17}.label()), "2.3.0 (17)");
}

TEST_F(AppRuntimeInfoTest, KeepsTheRecordWhenThePlatformCannotTell)
{
    const auto failing = []() -> PackageInfo { throw std::runtime_error("no package information"); };
    // The exception stays inside load, which answers with the unchanged record.
    EXPECT_EQ(await(AppRuntimeInfo::load(failing)), (AppRuntimeInfo{"1.0.1", 3}));
    EXPECT_EQ(AppRuntimeInfo::current(), (AppRuntimeInfo{"1.0.1", 3}));
}

TEST_F(AppRuntimeInfoTest, LoadsTheBuildsOwnVersionByDefault)
{
    const PackageInfo package = packageInfo();
    const AppRuntimeInfo loaded = await(AppRuntimeInfo::load());
    EXPECT_EQ(loaded.version, package.version);
    // Compared as text, so the build number has to be a plain integer: a package value such as
    // "+8" would load as 8 and no longer match.
    EXPECT_EQ(QString::number(loaded.buildNumber), package.buildNumber);
    // Loading twice keeps the record: nothing is moved out of it on the way.
    EXPECT_EQ(await(AppRuntimeInfo::load()), loaded);
    EXPECT_EQ(AppRuntimeInfo::current(), loaded);
}

} // namespace
