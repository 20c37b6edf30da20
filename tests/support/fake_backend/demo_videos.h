#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSize>

#include <chrono>

class FakeBackend;

// The backend's videos: "GET /storage/videos/*" answers a short clip drawn
// here (Motion-JPEG frames in an AVI file, which the multimedia backends
// decode without extra codecs).
namespace DemoVideos {

inline constexpr QSize clipSize{320, 180};
inline constexpr int clipFrames = 12;
inline constexpr int clipFramesPerSecond = 6;
inline constexpr std::chrono::milliseconds clipLength{clipFrames * 1000 / clipFramesPerSecond};

// The encoded clip; its pictures differ a little for each `seed`.
QByteArray clip(quint32 seed = 0);
// Registers the video route; install it after the picture routes, which it shadows.
void installRoutes(FakeBackend &backend);

} // namespace DemoVideos
