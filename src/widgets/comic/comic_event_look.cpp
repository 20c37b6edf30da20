#include "widgets/comic/comic_event_look.h"

#include "config/app_config.h"
#include "config/theme_palette.h"

#include <QUrl>

namespace ComicEventLook {

QString mediaUrl(const QString &reference)
{
    if (reference.isEmpty() || reference.startsWith(QLatin1String("http")))
        return reference;
    // The "/api" comes off the path only: a host such as api.karvo.app keeps its name.
    const QUrl base(AppConfig::apiBaseUrl());
    QString path = base.path();
    if (const qsizetype at = path.indexOf(QLatin1String("/api")); at >= 0)
        path.remove(at, 4);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash) + path
           + reference;
}

QColor statusColor(qint64 status)
{
    if (status == 1)
        return QColor::fromRgba(0xFF00BA7C);
    if (status == 2)
        return QColor::fromRgba(AppColors::isDark() ? 0xFF71767B : 0xFF8B98A5);
    return QColor::fromRgba(0xFFFFA726);
}

QString formatCount(qint64 count)
{
    if (count >= 10000)
        return QString::number(double(count) / 10000.0, 'f', 1) + QStringLiteral("万");
    if (count >= 1000)
        return QString::number(double(count) / 1000.0, 'f', 1) + QLatin1Char('K');
    return QString::number(count);
}

} // namespace ComicEventLook
