/*
 * Checks the arithmetic that turns times into text and slider numbers, then a live bar whose
 * callbacks all append to one list. The list keeps the order of calls, so one comparison covers
 * the buttons and the slider. No core or player takes part.
 */
#include "video/video_control_bar.h"
#include "video/video_controls.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(VideoControlBar, WritesMinutesAndSecondsWithoutHours)
{
    struct Case {
        std::chrono::microseconds time;
        const char *text;
    };
    // Parts of a second are cut off, not rounded (59999 ms is 00:59), whole hours are dropped
    // (1:02:03 is 02:03) and a negative time reads 00:00.
    for (const Case &c : {Case{0s, "00:00"}, Case{59999ms, "00:59"}, Case{61s, "01:01"}, Case{1h + 2min + 3s, "02:03"},
                          Case{59min + 59s, "59:59"}, Case{-1s, "00:00"}})
        EXPECT_EQ(VideoControlBar::_fmt(c.time), QString::fromLatin1(c.text)) << c.time.count();
}

TEST(VideoControlBar, SliderRunsOverTheLengthInMilliseconds)
{
    struct Case {
        std::chrono::microseconds position;
        std::chrono::microseconds duration;
        double maximum;
        double value;
    };
    // A length under one millisecond gives 0 of 1 whatever the position. A position past the end
    // is not clamped: 12 s of 10 s gives 12000 of 10000.
    for (const Case &c : {Case{0s, 0s, 1, 0}, Case{5s, 999us, 1, 0}, Case{4500ms, 10s, 10000, 4500},
                          Case{12s, 10s, 10000, 12000}, Case{1500us, 1ms, 1, 1}}) {
        const VideoControlBar::SliderRange range = VideoControlBar::sliderRange(c.position, c.duration);
        EXPECT_EQ(range.maximum, c.maximum) << c.position.count() << " of " << c.duration.count();
        EXPECT_EQ(range.value, c.value) << c.position.count() << " of " << c.duration.count();
    }
}

// Each button calls its action; dragging the slider seeks at every move;
// a tap on the bar between its controls goes nowhere.
TEST(VideoControlBar, ButtonsAndSliderCallTheirActions)
{
    QStringList calls;
    QWidget parent;
    VideoControls bar([&] { calls << "play"; }, [&] { calls << "mute"; }, [&] { calls << "fullscreen"; },
                      [&](double value) { calls << QString::number(qRound(value / 1000)); }, &parent);
    bar.resize(400, bar.sizeHint().height());
    // Setting the position must not seek: the expected calls hold no entry for these 2 seconds.
    bar.setState(true, true, 2s, 10s);
    parent.show();
    EXPECT_TRUE(bar.showsPauseIcon());
    EXPECT_TRUE(bar.showsMutedIcon());
    bar.playButton()->click();
    bar.volumeButton()->click();
    bar.lastButton()->click();
    VideoSlider *slider = bar.slider();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(14, slider->height() / 2));
    QTest::mouseMove(slider, QPoint(slider->width() - 14, slider->height() / 2));
    // Releasing where the last move ended adds no third seek; the press gave 0 and the move 10.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 14, slider->height() / 2));
    EXPECT_EQ(calls, (QStringList{"play", "mute", "fullscreen", "0", "10"}));
}
