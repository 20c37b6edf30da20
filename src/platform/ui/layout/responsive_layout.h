#pragma once

#include <QSize>

// The desktop layouts: wide when the space is wider than tall (a square is
// narrow), with content in a column of capped width.
namespace ResponsiveLayout {

constexpr int shellContentMaxWidth = 960;

constexpr bool isWide(QSize available)
{
    return available.width() > available.height();
}

} // namespace ResponsiveLayout
