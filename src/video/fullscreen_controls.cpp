/*
 * Sets up the shared control bar for full-screen use, giving it fixed measurements, an exit icon
 * as its last action and the caller's callbacks.
 */
#include "video/fullscreen_controls.h"

namespace {

VideoControlBar::Style fullscreenStyle()
{
    return {.playIcon = 28,
            .textPixels = 13,
            .slider = {.trackHeight = 3, .thumbRadius = 8, .haloRadius = 16},
            .padding = QMargins(16, 12, 16, 12),
            .gradientAlpha = 204,
            .gapAfterPlay = 12,
            .gapBeforeVolume = 12,
            .volumeIcon = 24,
            .gapBeforeLast = 16,
            .lastIcon = 24,
            .lastAction = VideoIcons::fullscreenExit,
            .lastName = QStringLiteral("videoExitButton")};
}

} // namespace

// The first three callbacks have the same type, so a swapped pair would still compile: the order
// handed to the base is play, mute, exit, seek.
FullscreenControls::FullscreenControls(std::function<void()> onTogglePlay, std::function<void()> onToggleMute,
                                       std::function<void()> onExit, std::function<void(double)> onSeek,
                                       QWidget *parent)
    : VideoControlBar(fullscreenStyle(),
                      {std::move(onTogglePlay), std::move(onToggleMute), std::move(onExit), std::move(onSeek)}, parent)
{
    setObjectName(QStringLiteral("fullscreenControls"));
}
