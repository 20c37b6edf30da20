#pragma once

#include <QString>
#include <QStringView>

namespace realtime {

// "name", or "prefix.name" for a column read from a joined select.
inline QString columnName(const QString &prefix, QStringView name)
{
    return prefix.isEmpty() ? name.toString() : prefix + QLatin1Char('.') + name.toString();
}

} // namespace realtime
