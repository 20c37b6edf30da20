#pragma once

#include "video/video_control_bar.h"

// The inline player's control bar; its last button opens full screen.
class VideoControls : public VideoControlBar {
    Q_OBJECT
public:
    VideoControls(std::function<void()> onTogglePlay, std::function<void()> onToggleMute,
                  std::function<void()> onFullscreen, std::function<void(double)> onSeek, QWidget *parent = nullptr);
};
