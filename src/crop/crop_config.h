#pragma once

#include <QColor>

#include <optional>

// How the crop page frames a picture: the frame's ratio (width / height; none
// keeps 80 % of each side) and the overlay's colours and line widths.
struct CropConfig {
    std::optional<double> aspectRatio{};
    QColor gridColor{255, 255, 255, 0x80};
    double gridWidth = 1.0;
    QColor maskColor{0, 0, 0, 0x80};
    QColor borderColor{Qt::white};
    double borderWidth = 1.5;
};
