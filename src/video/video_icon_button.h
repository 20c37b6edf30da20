#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The white icon buttons of the video controls: flat, no frame, the icon at
// `side` pixels with a little room around it for the pointer.
QPushButton *videoIconButton(const QString &objectName, int side, QWidget *parent);
// Shows `asset` on the button; its "iconAsset" property names what is shown.
void setVideoIcon(QPushButton *button, const QString &asset);

// The icons the video controls show.
namespace VideoIcons {
inline const QString play = QStringLiteral("assets/icons/play_arrow.svg");
inline const QString pause = QStringLiteral("assets/icons/pause.svg");
inline const QString volumeUp = QStringLiteral("assets/icons/volume_up.svg");
inline const QString volumeOff = QStringLiteral("assets/icons/volume_off.svg");
inline const QString back = QStringLiteral("assets/icons/arrow_back.svg");
} // namespace VideoIcons
