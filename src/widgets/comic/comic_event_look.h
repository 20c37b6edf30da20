#pragma once

#include <QColor>
#include <QString>

// How convention events are drawn wherever they appear: where their
// pictures are loaded from, the colour of a status and the follower count.
namespace ComicEventLook {

// A reference starting with "http" as it is; any other is appended, as it
// is, to the API base URL without the "/api" of its path. Empty stays empty.
QString mediaUrl(const QString &reference);
// Ongoing (1) green, ended (2) the tertiary grey of the palette, anything else orange.
QColor statusColor(qint64 status);
// 999, 1.0K .. 10.0K, 1.0万: thousands and ten-thousands to the nearest tenth.
QString formatCount(qint64 count);

} // namespace ComicEventLook
