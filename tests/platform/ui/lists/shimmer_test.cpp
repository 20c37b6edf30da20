/*
 * Renders the shimmer into images at fixed phases and compares single pixels with the base and
 * highlight colours, once for a light and once for a dark pair.
 */
#include "platform/ui/lists/shimmer.h"

#include <QHBoxLayout>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(ShimmerTest, TheBandSweepsBetweenTheTwoColours)
{
    struct Case {
        QColor base;
        QColor highlight;
    };
    for (const Case &c : {Case{QColor(0xE8, 0xEC, 0xEE), QColor(0xF9, 0xFA, 0xFB)},
                          Case{QColor(0x2A, 0x2D, 0x31), QColor(0x3A, 0x3E, 0x43)}}) {
        Shimmer shimmer;
        shimmer.setColors(c.base, c.highlight);
        auto *row = new QHBoxLayout(&shimmer);
        // With no margins the bar spans the area, so the sampled pixels fall on it.
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new ShimmerShape(ShimmerShape::Form::Bar, 0, 20));
        shimmer.resize(400, 20);
        shimmer.show();
        EXPECT_TRUE(shimmer.isAnimating());

        shimmer.setPhase(0.5); // band centred on the area
        const QImage middle = shimmer.grab().toImage();
        EXPECT_EQ(middle.pixelColor(200, 10).rgb(), c.highlight.rgb());
        EXPECT_EQ(middle.pixelColor(20, 10).rgb(), c.base.rgb());
        shimmer.setPhase(0.0); // band left of the area
        // The centre pixel was the highlight at phase 0.5; with the band off to the left it is the
        // base colour.
        EXPECT_EQ(shimmer.grab().toImage().pixelColor(200, 10).rgb(), c.base.rgb());
        shimmer.hide();
        EXPECT_FALSE(shimmer.isAnimating());
    }
}

} // namespace
