/*
 * Steps the highlight flash through its life by moving the animation's own clock: full strength at
 * the start, an eased fade, one report at the end. A flash starts when the highlight goes from off
 * to on, and clearing the highlight stops it without a report. Both wrappers share one end
 * counter.
 */
#include "widgets/chat/message_highlight_wrapper.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The fade is driven by setting its time: nothing waits for the wall clock.
TEST(MessageHighlightWrapper, FlashesOnceFadesAndReportsTheEndOnlyWhenItRanOut)
{
    int ends = 0;
    MessageHighlightWrapper wrapper(new QLabel(QStringLiteral("你好")), true, [&ends] { ++ends; });
    EXPECT_TRUE(wrapper.isFlashing()) << "created highlighted: flashes at once";
    EXPECT_DOUBLE_EQ(wrapper.flashStrength(), 1.0);
    // A linear fade would stand at exactly 0.5 here, so a value below that shows the easing.
    wrapper.flashAnimation().setCurrentTime(MessageHighlightWrapper::flashMs / 2);
    EXPECT_GT(wrapper.flashStrength(), 0.0);
    EXPECT_LT(wrapper.flashStrength(), 0.5) << "eases out";
    wrapper.flashAnimation().setCurrentTime(MessageHighlightWrapper::flashMs);
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(wrapper.flashStrength(), 0.0) << "no colour once the fade ran out";

    wrapper.setHighlight(true);
    EXPECT_EQ(wrapper.flashAnimation().state(), QAbstractAnimation::Stopped) << "still highlighted: no second flash";

    // The highlight has to go off first, since setting it to true twice starts nothing.
    wrapper.setHighlight(false);
    wrapper.setHighlight(true);
    EXPECT_DOUBLE_EQ(wrapper.flashStrength(), 1.0) << "highlighted again: full strength";
    wrapper.flashAnimation().setCurrentTime(500);
    wrapper.setHighlight(false);
    EXPECT_FALSE(wrapper.isFlashing());
    EXPECT_EQ(wrapper.flashAnimation().state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(ends, 1) << "cleared mid-flash: no end reported";

    MessageHighlightWrapper plain(new QLabel(QStringLiteral("在吗")), false, [&ends] { ++ends; });
    EXPECT_FALSE(plain.isFlashing());
    EXPECT_DOUBLE_EQ(plain.flashStrength(), 0.0);
}

} // namespace
