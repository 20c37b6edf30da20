/*
 * Checks that the API and WebSocket addresses come from the environment when it names them, and
 * from the build settings otherwise.
 */
#include "config/app_config.h"
#include "config/build_config.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using testing_support::ScopedEnv;

TEST(AppConfig, BuildSettingsAreTheDefaults)
{
    // Both variables are pinned for the test, which keeps values from the surrounding shell out of
    // the comparison.
    ScopedEnv api("KARVO_API_BASE_URL", "");
    ScopedEnv ws("KARVO_WS_URL", "");
    EXPECT_EQ(AppConfig::apiBaseUrl(), QStringLiteral(KARVO_DEFAULT_API_BASE_URL));
    EXPECT_EQ(AppConfig::wsUrl(), QStringLiteral(KARVO_DEFAULT_WS_URL));
    EXPECT_TRUE(AppConfig::apiBaseUrl().endsWith(QStringLiteral("/api")));
}

TEST(AppConfig, EnvironmentOverridesTheBuildSettings)
{
    ScopedEnv api("KARVO_API_BASE_URL", "http://127.0.0.1:8787/api");
    // The spaces around the address show that it is trimmed.
    ScopedEnv ws("KARVO_WS_URL", " ws://127.0.0.1:8787/ws ");
    EXPECT_EQ(AppConfig::apiBaseUrl(), QStringLiteral("http://127.0.0.1:8787/api"));
    EXPECT_EQ(AppConfig::wsUrl(), QStringLiteral("ws://127.0.0.1:8787/ws"));
}

} // namespace
