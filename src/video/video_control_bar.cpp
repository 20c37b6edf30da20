/*
 * Lays out a video's control row and translates between playback times and what the widgets show.
 * State flows in through setState(), which sets the icons, both time texts and the slider range
 * together; user input flows out through the callbacks in Actions. The bar keeps only the flags
 * last given to it, so a click changes no icon until the owner calls setState() again.
 */
#include "video/video_control_bar.h"

#include "platform/ui/text/plain_label.h"
#include "video/video_icon_button.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

PlainLabel *timeLabel(int pixels, QWidget *parent)
{
    auto *label = new PlainLabel(VideoControlBar::_fmt(std::chrono::microseconds(0)), parent);
    setFontStyle(label, pixels);
    setTextColor(label, QColor(255, 255, 255, 179));
    return label;
}

} // namespace

VideoControlBar::VideoControlBar(const Style &style, Actions actions, QWidget *parent)
    : QWidget(parent), _style(style), _actions(std::move(actions))
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(style.padding);
    row->setSpacing(0);
    _play = videoIconButton(QStringLiteral("videoPlayButton"), style.playIcon, this);
    _position = timeLabel(style.textPixels, this);
    _position->setObjectName(QStringLiteral("videoPosition"));
    _slider = new VideoSlider(style.slider, this);
    _duration = timeLabel(style.textPixels, this);
    _duration->setObjectName(QStringLiteral("videoDuration"));
    _volume = videoIconButton(QStringLiteral("videoVolumeButton"), style.volumeIcon, this);
    _last = videoIconButton(style.lastName, style.lastIcon, this);
    // Set once here, as the last button's icon does not depend on the state; _updateIcons()
    // handles the other two.
    setVideoIcon(_last, style.lastAction);
    row->addWidget(_play);
    row->addSpacing(style.gapAfterPlay);
    row->addWidget(_position);
    row->addWidget(_slider, 1);
    row->addWidget(_duration);
    row->addSpacing(style.gapBeforeVolume);
    row->addWidget(_volume);
    row->addSpacing(style.gapBeforeLast);
    row->addWidget(_last);

    // Each returned slot holds its own copy of the action and tests it first, since calling an
    // empty std::function throws.
    const auto call = [](const std::function<void()> &action) {
        return [action] {
            if (action)
                action();
        };
    };
    connect(_play, &QPushButton::clicked, this, call(_actions.onTogglePlay));
    connect(_volume, &QPushButton::clicked, this, call(_actions.onToggleMute));
    connect(_last, &QPushButton::clicked, this, call(_actions.onLast));
    connect(_slider, &VideoSlider::moved, this, [this](double value) {
        if (_actions.onSeek)
            _actions.onSeek(value);
    });
    // Needs the buttons, labels and slider made above; gives the bar a defined look before the
    // owner's first call.
    setState(false, false, std::chrono::microseconds(0), std::chrono::microseconds(0));
}

void VideoControlBar::setState(bool playing, bool muted, std::chrono::microseconds position,
                               std::chrono::microseconds duration)
{
    _playing = playing;
    _muted = muted;
    _updateIcons();
    _position->setText(_fmt(position));
    _duration->setText(_fmt(duration));
    const SliderRange range = sliderRange(position, duration);
    _slider->setRange(range.maximum, range.value);
}

// Fractions of a second are cut off, not rounded: 59.9 seconds reads 00:59. Hours wrap away, so
// 3725 seconds, which is 62 minutes and 5 seconds, reads 02:05.
QString VideoControlBar::_fmt(std::chrono::microseconds time)
{
    const qint64 seconds = qMax<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(time).count());
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

VideoControlBar::SliderRange VideoControlBar::sliderRange(std::chrono::microseconds position,
                                                          std::chrono::microseconds duration)
{
    const qint64 length = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    // Keeps the maximum above 0 while the length is unknown. Otherwise a length of 90.5 seconds at
    // 12.25 seconds gives 90500 and 12250.
    if (length < 1)
        return {1, 0};
    return {double(length), double(std::chrono::duration_cast<std::chrono::milliseconds>(position).count())};
}

QString VideoControlBar::positionText() const
{
    return _position->text();
}

QString VideoControlBar::durationText() const
{
    return _duration->text();
}

void VideoControlBar::_updateIcons()
{
    setVideoIcon(_play, _playing ? VideoIcons::pause : VideoIcons::play);
    setVideoIcon(_volume, _muted ? VideoIcons::volumeOff : VideoIcons::volumeUp);
}

void VideoControlBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Runs from the bottom edge up, so stop 0 is the dark end and stop 1, at the top, is fully
    // transparent.
    QLinearGradient shade(0, height(), 0, 0);
    shade.setColorAt(0, QColor(0, 0, 0, _style.gradientAlpha));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(rect(), shade);
}

void VideoControlBar::mousePressEvent(QMouseEvent *event)
{
    // Absorbs the press so that it does not travel on to the parent widget; the matching release
    // then comes to the bar as well.
    event->accept();
}

void VideoControlBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
