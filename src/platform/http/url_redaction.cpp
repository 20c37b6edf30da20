/*
 * Rebuilds an absolute URL from scheme and host alone, so user info and port drop out too;
 * "/a?b=1" becomes "/a".
 */
#include "platform/http/url_redaction.h"

#include <QUrl>

QString redactUrlForLog(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral("/...");
    const qsizetype query = pathOrUrl.indexOf(QLatin1Char('?'));
    return query < 0 ? pathOrUrl : pathOrUrl.left(query);
}
