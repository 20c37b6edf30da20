/*
 * Shortens a count for display, cutting extra digits instead of rounding; counts below 1 give an
 * empty text.
 */
#include "widgets/post/karvo_compact_count.h"

namespace {

// `tenths` of the unit, cut toward zero: 15 -> "1.5", 10 -> "1".
QString withOneDecimal(qint64 tenths, const QString &unit)
{
    const qint64 whole = tenths / 10;
    const qint64 fraction = tenths % 10;
    if (fraction == 0)
        return QString::number(whole) + unit;
    return QString::number(whole) + QLatin1Char('.') + QString::number(fraction) + unit;
}

} // namespace

QString formatKarvoCompactCount(qint64 count)
{
    if (count < 1)
        return {};
    if (count < 1000)
        return QString::number(count);
    // Hundreds are tenths of a thousand: 1550 gives 15 and "1.5K", and 9999 stays at "9.9K".
    if (count < 10000)
        return withOneDecimal(count / 100, QStringLiteral("K"));
    // The unit is 10,000, so 12,345 gives 12 tenths and "1.2万".
    return withOneDecimal(count / 1000, QStringLiteral("万"));
}
