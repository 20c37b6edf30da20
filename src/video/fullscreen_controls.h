#pragma once

#include "video/video_control_bar.h"

// The full-screen page's control bar; its last button leaves full screen.
class FullscreenControls : public VideoControlBar {
    Q_OBJECT
public:
    FullscreenControls(std::function<void()> onTogglePlay, std::function<void()> onToggleMute,
                       std::function<void()> onExit, std::function<void(double)> onSeek, QWidget *parent = nullptr);
};
