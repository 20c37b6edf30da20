#pragma once

#include <QSize>

// The desktop layouts: wide when the space is wider than tall (a square is
// narrow), with content in a column of capped width.
namespace ResponsiveLayout {

constexpr int shellContentMaxWidth = 960;
// Timelines of posts keep a phone's proportions: their pictures are never
// blown up past this width.
constexpr int timelineMaxWidth = 640;

constexpr bool isWide(QSize available)
{
    return available.width() > available.height();
}

} // namespace ResponsiveLayout
