/*
 * Checks that labels bound through TimeAgoRefresh are rewritten as minutes pass. One manual clock
 * drives both the age calculation and the minute beat, so advancing it changes the labels without
 * waiting.
 */
#include "utils/time_ago_refresh.h"

#include "platform/async/clock.h"
#include "utils/app_date_utils.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Dates and the minute beat both on one manual clock.
class TimeAgoRefreshTest : public ::testing::Test {
protected:
    TimeAgoRefreshTest()
    {
        AppDateUtils::setClock(&clock);
        TimeAgoRefresh::setClock(&clock);
    }
    ~TimeAgoRefreshTest() override
    {
        // Runs before the clock member is destroyed, so neither class keeps a pointer to it.
        TimeAgoRefresh::setClock(nullptr);
        AppDateUtils::setClock(nullptr);
    }

    // A label showing how long ago "now" was, at the moment of the call.
    std::unique_ptr<QLabel> shownLabelOfNow()
    {
        auto label = std::make_unique<QLabel>();
        const QDateTime now = AppDateUtils::parseBeijingTime(AppDateUtils::toUtcIsoText(clock.now()));
        // The callback holds a bare pointer to the label it is bound to, so it must not run once
        // that label is gone.
        TimeAgoRefresh::follow(label.get(), now, [target = label.get()](const QString &ago) { target->setText(ago); });
        label->show();
        return label;
    }

    ManualClock clock;
};

TEST_F(TimeAgoRefreshTest, AShownTimeAdvancesEachMinuteAndAHiddenOneWaits)
{
    const std::unique_ptr<QLabel> shown = shownLabelOfNow();
    const std::unique_ptr<QLabel> hidden = shownLabelOfNow();
    hidden->hide();
    EXPECT_EQ(shown->text(), QStringLiteral("刚刚"));

    clock.advance(3min);
    EXPECT_EQ(shown->text(), QStringLiteral("3分钟前"));
    EXPECT_EQ(hidden->text(), QStringLiteral("刚刚")) << "nothing is redrawn off screen";

    hidden->show();
    // The age is worked out from the bound time, not counted in beats, so the label catches up the
    // three minutes it missed.
    clock.advance(1min);
    EXPECT_EQ(shown->text(), QStringLiteral("4分钟前"));
    EXPECT_EQ(hidden->text(), QStringLiteral("4分钟前"));
}

TEST_F(TimeAgoRefreshTest, ARowBoundAnewFollowsOnlyItsNewTimeAndAGoneRowIsLeftAlone)
{
    std::unique_ptr<QLabel> row = shownLabelOfNow();
    clock.advance(10min);
    int shows = 0;
    const QDateTime fresh = AppDateUtils::parseBeijingTime(AppDateUtils::toUtcIsoText(clock.now()));
    // Binding again must replace the first callback; if both ran, the old one could write 12
    // minutes over the new 2.
    TimeAgoRefresh::follow(row.get(), fresh, [&, target = row.get()](const QString &ago) {
        ++shows;
        target->setText(ago);
    });
    EXPECT_EQ(row->text(), QStringLiteral("刚刚"));
    clock.advance(2min);
    EXPECT_EQ(row->text(), QStringLiteral("2分钟前")) << "the time bound first no longer shows";
    EXPECT_EQ(shows, 3) << "once when bound, then once a minute";

    row.reset();
    clock.advance(1min); // must not reach the destroyed label
}

} // namespace
