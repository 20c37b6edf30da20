#pragma once

#include <algorithm>

// Clamps `value` to [low, high]; where high lies below low the lower bound
// wins (std::clamp is undefined there). Used wherever a bound is computed
// from a size that may be smaller than the minimum.
template<typename T>
constexpr T checkedClamp(T value, T low, T high)
{
    return std::max(low, std::min(value, high));
}
