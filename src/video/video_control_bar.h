#pragma once

#include "video/video_icon_button.h"
#include "video/video_slider.h"

#include <QMargins>
#include <QWidget>

#include <chrono>
#include <functional>

class PlainLabel;
class QPushButton;

// The control bar along the bottom of a video, over a dark gradient: play or
// pause, the position, the seek slider, the length, mute, and one last
// button (full screen inline, leave full screen on the page). Taps that miss
// its buttons and slider are absorbed. The inline and the full-screen bars
// differ only in their sizes and last button.
class VideoControlBar : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int playIcon;
        int textPixels;
        VideoSlider::Style slider;
        QMargins padding;
        int gradientAlpha; // of the black at the bottom edge
        int gapAfterPlay;
        int gapBeforeVolume;
        int volumeIcon;
        int gapBeforeLast;
        int lastIcon;
        VideoIcon lastAction; // what the last button shows and does
        QString lastName;     // object name of the last button
    };
    struct Actions {
        std::function<void()> onTogglePlay;
        std::function<void()> onToggleMute;
        std::function<void()> onLast;
        std::function<void(double milliseconds)> onSeek;
    };
    struct SliderRange {
        double maximum;
        double value;
    };

    VideoControlBar(const Style &style, Actions actions, QWidget *parent = nullptr);

    void setState(bool playing, bool muted, std::chrono::microseconds position, std::chrono::microseconds duration);

    // Minutes and seconds, each modulo 60 and two digits; hours are not shown,
    // and a time before the start reads 00:00.
    static QString _fmt(std::chrono::microseconds time);
    // 0 to the length in whole milliseconds at the position (not clamped);
    // 0 to 1 at 0 while the length is below one millisecond.
    static SliderRange sliderRange(std::chrono::microseconds position, std::chrono::microseconds duration);

    QPushButton *playButton() const { return _play; }
    QPushButton *volumeButton() const { return _volume; }
    QPushButton *lastButton() const { return _last; }
    VideoSlider *slider() const { return _slider; }
    QString positionText() const;
    QString durationText() const;
    bool showsPauseIcon() const { return _playing; }
    bool showsMutedIcon() const { return _muted; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _updateIcons();

    Style _style;
    Actions _actions;
    QPushButton *_play;
    PlainLabel *_position;
    VideoSlider *_slider;
    PlainLabel *_duration;
    QPushButton *_volume;
    QPushButton *_last;
    bool _playing = false;
    bool _muted = false;
};
