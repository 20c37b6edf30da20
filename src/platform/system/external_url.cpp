#include "platform/system/external_url.h"

#include "platform/log/log.h"

#include <QDesktopServices>

namespace {

const QString kTag = QStringLiteral("System");

// The reason a link may not leave the client, or an empty text when it may.
QString refusal(const QUrl &url)
{
    if (!url.isValid())
        return QStringLiteral("not a valid link");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QStringLiteral("a mail link without an address") : QString();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("the scheme \"%1\" is not allowed").arg(scheme);
    return url.host().isEmpty() ? QStringLiteral("a web link without a host") : QString();
}

} // namespace

bool openExternalUrl(const QUrl &url)
{
    // Links can carry credentials in their query, so only the scheme is logged.
    if (const QString reason = refusal(url); !reason.isEmpty()) {
        logLine(kTag, QStringLiteral("refused to open a link: ") + reason);
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        logLine(kTag, QStringLiteral("the system could not open a %1 link").arg(url.scheme().toLower()));
        return false;
    }
    return true;
}
