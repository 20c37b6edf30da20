#pragma once

#include <QColor>
#include <QString>

#include <chrono>

// A short floating notice. An invalid colour means the theme's default.
struct SnackBarRequest {
    static constexpr std::chrono::milliseconds standardDuration{4000};
    static constexpr std::chrono::milliseconds quickDuration{2000};

    QString text{};
    QColor background{};
    std::chrono::milliseconds duration = standardDuration;
    // A small dot of this colour before the text (a presence light); none when invalid.
    QColor leadingDot{};
};
