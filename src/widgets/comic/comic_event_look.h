#pragma once

#include <QColor>
#include <QString>

class QWidget;

// How convention events are drawn wherever they appear: where their
// pictures are loaded from, the colour of a status, the follower count and
// the side inset of their rows.
namespace ComicEventLook {

// The side inset of every row of an event's card and page.
constexpr int sideInset = 16;

// A reference starting with "http" as it is; any other is appended, as it
// is, to the server's origin (ImageUtils::serverOrigin). Empty stays empty.
QString mediaUrl(const QString &reference);
// Ongoing (1) green, ended (2) the tertiary grey of the palette, anything else orange.
QColor statusColor(qint64 status);
// 999, 1.0K .. 10.0K, 1.0万: thousands and ten-thousands to the nearest tenth.
QString formatCount(qint64 count);
// `content` in a row with the 16 pixels of side inset the event views keep
// (a wrapping flow of tags does not keep its own margins).
QWidget *insetRow(QWidget *content);

} // namespace ComicEventLook
