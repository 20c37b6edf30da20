/*
 * Feeds single scroll notifications to the handler and reads back the bar's visibility from a
 * provider container.
 */
#include "platform/providers/provider_container.h"
#include "providers/home/home_shell_providers.h"
#include "utils/bar_scroll_handler.h"

#include <gtest/gtest.h>

namespace {

// Near the top, at offset 5 or less, the bar shows whatever the delta. Elsewhere it hides above a
// delta of 3 and shows below -3; exactly 3, or no delta, leaves it as it was.
TEST(BarScrollHandler, HidesOnScrollDownAndShowsOnScrollUpOrNearTheTop)
{
    struct Case {
        double offset;
        std::optional<double> delta;
        bool visibleBefore;
        bool visibleAfter;
    };
    const Case cases[] = {
        {200, 4, true, false},           {200, 2, true, true},    {200, 3, true, true},
        {200, -4, false, true},          {200, -3, false, false}, {200, -2, false, false},
        {200, 4, false, false},          {200, -4, true, true},   {200, std::nullopt, false, false},
        {200, std::nullopt, true, true}, {5, 40, false, true},    {0, std::nullopt, false, true},
        {5.5, 40, true, false},
    };
    for (const Case &c : cases) {
        // A fresh container per case keeps visibility from carrying over.
        ProviderContainer container;
        container.readNotifier(barVisibleProvider).setState(c.visibleBefore);
        const bool consumed = handleBarScrollNotification({c.offset, c.delta}, container);
        EXPECT_FALSE(consumed);
        EXPECT_EQ(container.read(barVisibleProvider), c.visibleAfter)
            << "offset " << c.offset << " delta " << (c.delta ? std::to_string(*c.delta) : "none") << " visible "
            << c.visibleBefore;
    }
}

} // namespace
