/*
 * Turns a failed picker call into a message for the user. The exception is flattened into one
 * lower-case text, and the first keyword group found in it decides the wording: access refused,
 * source unavailable, or else a general failure.
 */
#include "utils/picker_error_utils.h"

#include "platform/system/platform_error.h"
#include "platform/ui/overlays/snack_bar_host.h"

#include <QWidget>

namespace {

// The code and message of a platform error, else the error's text, lower-cased.
QString probeOf(std::exception_ptr error)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so null gets a text of its own, which
        // leads to the general message.
        if (error)
            std::rethrow_exception(error);
        return QStringLiteral(" null");
    } catch (const PlatformError &platform) {
        return platform.code().toLower() + u' ' + platform.message().toLower();
    } catch (const std::exception &other) {
        return u' ' + QString::fromUtf8(other.what()).toLower();
    } catch (...) {
        return QStringLiteral(" unknown error");
    }
}

bool containsAny(const QString &probe, std::initializer_list<QLatin1String> needles)
{
    for (const QLatin1String needle : needles)
        if (probe.contains(needle))
            return true;
    return false;
}

} // namespace

QString pickerErrorMessage(std::exception_ptr error, const QString &sourceLabel)
{
    const QString probe = probeOf(error);
    // Tested before availability, so "camera unavailable: permission denied" still points the user
    // to the system settings.
    if (containsAny(probe,
                    {QLatin1String("denied"), QLatin1String("permission"), QLatin1String("unauthor"),
                     QLatin1String("not authorized"), QLatin1String("photo_access"), QLatin1String("camera_access")}))
        return QStringLiteral("无法访问") + sourceLabel + QStringLiteral("，请在系统设置中允许 Karvo 访问")
               + sourceLabel + QStringLiteral("权限");
    if (containsAny(probe, {QLatin1String("unavailable"), QLatin1String("not available")}))
        return sourceLabel + QStringLiteral("暂时不可用，请稍后重试");
    return QStringLiteral("无法打开") + sourceLabel + QStringLiteral("，请稍后重试");
}

void showPickerErrorSnackBar(QWidget *context, std::exception_ptr error, const QString &sourceLabel)
{
    // A null or hidden widget shows nothing, as when its page is gone before the error arrives.
    if (!context || !context->isVisible())
        return;
    SnackBarHost::of(context).show(SnackBarRequest{pickerErrorMessage(error, sourceLabel)});
}
