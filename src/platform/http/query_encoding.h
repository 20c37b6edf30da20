#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The text form of a query value: numbers in decimal, booleans "true"/"false",
// a null value as "null".
QString queryValueText(const QVariant &value);

// "k=v&k2=v2" with every key and value percent-encoded (RFC 3986 unreserved
// characters kept), so "+", "&", "=", blanks and non-ASCII text arrive intact.
// Null values are left out.
QByteArray encodeQuery(const QVariantMap &query);
