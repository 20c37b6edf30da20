/*
 * Reads the two backend addresses from the environment on each call; the other values are fixed at
 * compile time.
 */
#include "config/app_config.h"

#include "config/build_config.h"

namespace {

QString settingOr(const char *name, const char *fallback)
{
    // A variable that is unset, empty or only white space counts as not given and leaves the
    // default in force.
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

} // namespace

namespace AppConfig {

QString apiBaseUrl()
{
    return settingOr("KARVO_API_BASE_URL", KARVO_DEFAULT_API_BASE_URL);
}

QString wsUrl()
{
    return settingOr("KARVO_WS_URL", KARVO_DEFAULT_WS_URL);
}

QString appVersion()
{
    // QStringLiteral takes only a string literal, so the macro has to expand to a quoted one.
    return QStringLiteral(KARVO_APP_VERSION);
}

int buildNumber()
{
    return KARVO_BUILD_NUMBER;
}

QString supportEmail()
{
    return QStringLiteral(KARVO_SUPPORT_EMAIL);
}

bool deploymentConsoleEnabled()
{
    return KARVO_DEPLOYMENT_CONSOLE_ENABLED;
}

bool handsetPushChannels()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

} // namespace AppConfig
