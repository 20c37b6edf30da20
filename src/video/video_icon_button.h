#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The white icon buttons of the video controls: flat, no frame, the icon at
// `side` pixels with a little room around it for the pointer.
QPushButton *videoIconButton(const QString &objectName, int side, QWidget *parent);
// An icon of the video controls and the name of what its button then does.
struct VideoIcon {
    QString asset;
    QString name;
};

// Shows the icon on the button and its name on hover; the "iconAsset"
// property names what is shown.
void setVideoIcon(QPushButton *button, const VideoIcon &icon);

// The icons the video controls show.
namespace VideoIcons {
inline const VideoIcon play{QStringLiteral("assets/icons/play_arrow.svg"), QStringLiteral("播放")};
inline const VideoIcon pause{QStringLiteral("assets/icons/pause.svg"), QStringLiteral("暂停")};
inline const VideoIcon volumeUp{QStringLiteral("assets/icons/volume_up.svg"), QStringLiteral("静音")};
inline const VideoIcon volumeOff{QStringLiteral("assets/icons/volume_off.svg"), QStringLiteral("取消静音")};
inline const VideoIcon back{QStringLiteral("assets/icons/arrow_back.svg"), QStringLiteral("返回")};
inline const VideoIcon fullscreen{QStringLiteral("assets/icons/fullscreen.svg"), QStringLiteral("全屏")};
inline const VideoIcon fullscreenExit{QStringLiteral("assets/icons/fullscreen_exit.svg"), QStringLiteral("退出全屏")};
} // namespace VideoIcons
