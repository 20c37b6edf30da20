#include "config/app_config.h"
#include "config/build_config.h"

#include <gtest/gtest.h>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : _name(name), _old(qgetenv(name)), _had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    const char *_name;
    QByteArray _old;
    bool _had;
};

TEST(AppConfig, BuildSettingsAreTheDefaults)
{
    ScopedEnv api("KARVO_API_BASE_URL", "");
    ScopedEnv ws("KARVO_WS_URL", "");
    EXPECT_EQ(AppConfig::apiBaseUrl(), QStringLiteral(KARVO_DEFAULT_API_BASE_URL));
    EXPECT_EQ(AppConfig::wsUrl(), QStringLiteral(KARVO_DEFAULT_WS_URL));
    EXPECT_TRUE(AppConfig::apiBaseUrl().endsWith(QStringLiteral("/api")));
}

TEST(AppConfig, EnvironmentOverridesTheBuildSettings)
{
    ScopedEnv api("KARVO_API_BASE_URL", "http://127.0.0.1:8787/api");
    ScopedEnv ws("KARVO_WS_URL", " ws://127.0.0.1:8787/ws ");
    EXPECT_EQ(AppConfig::apiBaseUrl(), QStringLiteral("http://127.0.0.1:8787/api"));
    EXPECT_EQ(AppConfig::wsUrl(), QStringLiteral("ws://127.0.0.1:8787/ws"));
}

} // namespace
