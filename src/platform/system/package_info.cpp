/*
 * Packs the version and build number compiled into the program as text.
 */
#include "platform/system/package_info.h"

#include "config/build_config.h"

PackageInfo packageInfo()
{
    return PackageInfo{QStringLiteral(KARVO_APP_VERSION), QString::number(KARVO_BUILD_NUMBER)};
}
