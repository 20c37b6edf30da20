/*
 * Awaits nothing: the answer is whether Qt could hand Windows the settings URI.
 */
#include "platform/system/app_settings_channel.h"

#include <QDesktopServices>
#include <QUrl>

QCoro::Task<bool> openAppSettings()
{
#ifdef Q_OS_WIN
    co_return QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:notifications")));
#else
    co_return false;
#endif
}
