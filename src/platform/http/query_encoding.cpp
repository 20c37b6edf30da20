/*
 * Turns a variant map into a query string, in the map's key order.
 */
#include "platform/http/query_encoding.h"

#include <QUrl>

QString queryValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

QByteArray encodeQuery(const QVariantMap &query)
{
    QByteArray encoded;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (it.value().isNull())
            continue;
        // Tests what has been written, not the position, so a skipped null leaves no stray "&":
        // a=null, b=1, c=true gives "b=1&c=true".
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(queryValueText(it.value()));
    }
    return encoded;
}
