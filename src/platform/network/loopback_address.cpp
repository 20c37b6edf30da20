/*
 * Parses the host as IPv4, then as IPv6, and tests the resulting bits without any name lookup.
 */
#include "platform/network/loopback_address.h"

#include <arpa/inet.h>

bool isLoopbackAddress(const QString &host)
{
    QString text = host;
    // inet_pton rejects the brackets of a URL host, so "[::1]" becomes "::1".
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    const QByteArray bytes = text.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) != 1)
        return false;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}
