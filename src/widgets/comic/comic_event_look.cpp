/*
 * Small helpers for how events are shown: media links, status colours, short counts and a row with
 * side insets.
 */
#include "widgets/comic/comic_event_look.h"

#include "config/theme_palette.h"
#include "utils/image_utils.h"

#include <QHBoxLayout>
#include <QWidget>

namespace ComicEventLook {

QString mediaUrl(const QString &reference)
{
    if (reference.isEmpty() || reference.startsWith(QLatin1String("http")))
        return reference;
    return ImageUtils::serverOrigin() + reference;
}

QColor statusColor(qint64 status)
{
    if (status == 1)
        return QColor::fromRgba(0xFF00BA7C);
    // The grey depends on the theme at the time of the call, so callers have to ask again when the
    // theme changes.
    if (status == 2)
        return QColor::fromRgba(AppColors::isDark() ? 0xFF71767B : 0xFF8B98A5);
    return QColor::fromRgba(0xFFFFA726);
}

QString formatCount(qint64 count)
{
    // 12345 gives "1.2万", 1500 gives "1.5K" and 999 stays "999".
    if (count >= 10000)
        return QString::number(double(count) / 10000.0, 'f', 1) + QStringLiteral("万");
    if (count >= 1000)
        return QString::number(double(count) / 1000.0, 'f', 1) + QLatin1Char('K');
    return QString::number(count);
}

QWidget *insetRow(QWidget *content)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(sideInset, 0, sideInset, 0);
    layout->setSpacing(0);
    // Makes the row the content's parent, so deleting the row deletes both.
    layout->addWidget(content);
    return row;
}

} // namespace ComicEventLook
