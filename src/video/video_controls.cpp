/*
 * Configures the shared control bar for inline playback: a fixed style and the four callbacks go
 * straight to the base constructor, and no behaviour is added here.
 */
#include "video/video_controls.h"

namespace {

// Designated initialisers must follow the declaration order of Style's fields, so reordering them
// there means reordering them here. A gradient alpha of 179 out of 255 is about 70 percent opaque.
VideoControlBar::Style inlineStyle()
{
    return {.playIcon = 22,
            .textPixels = 11,
            .slider = {.trackHeight = 2, .thumbRadius = 6, .haloRadius = 14},
            .padding = QMargins(12, 8, 12, 8),
            .gradientAlpha = 179,
            .gapAfterPlay = 8,
            .gapBeforeVolume = 8,
            .volumeIcon = 20,
            .gapBeforeLast = 8,
            .lastIcon = 20,
            .lastAction = VideoIcons::fullscreen,
            .lastName = QStringLiteral("videoFullscreenButton")};
}

} // namespace

VideoControls::VideoControls(std::function<void()> onTogglePlay, std::function<void()> onToggleMute,
                             std::function<void()> onFullscreen, std::function<void(double)> onSeek, QWidget *parent)
    : VideoControlBar(inlineStyle(),
                      {std::move(onTogglePlay), std::move(onToggleMute), std::move(onFullscreen), std::move(onSeek)},
                      parent)
{
    setObjectName(QStringLiteral("videoControls"));
}
