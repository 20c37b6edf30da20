#pragma once

#include "platform/ui/lists/shimmer.h"

#include <QList>
#include <QMargins>

#include <optional>

// The two colours a skeleton shimmers between, for the theme in force.
struct ShimmerColors {
    QColor base;
    QColor highlight;

    static ShimmerColors current();
};

// A loading placeholder made of identical rows under one shimmer. It does not
// scroll and is exactly as tall as its rows, so it can sit inside a scrolling
// page like the list it stands for.
class SkeletonList : public Shimmer {
    Q_OBJECT
public:
    // One placeholder bar; a width of 0 takes the width left in the row.
    struct Bar {
        int width;
        int height;
    };

    // An avatar circle, 12 from a column of bars `gap` apart, then the
    // trailing bar, when there is one, at the right end.
    static QWidget *avatarRow(int avatarSize, const QList<Bar> &bars, int gap, Qt::Alignment barsAlignment,
                              std::optional<Bar> trailing = std::nullopt);
    static ShimmerShape *bar(Bar bar, int radius = 6);

protected:
    using RowBuilder = QWidget *(*)();

    SkeletonList(int rows, QMargins rowMargins, RowBuilder buildRowContent, QWidget *parent);
};
