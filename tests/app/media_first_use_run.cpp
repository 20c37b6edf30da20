// A process that uses the media code once, the way the client first does, and says whether the multimedia
// library was mapped before and after: "sound" plays the send sound, "video" opens a video (at a closed port).
#include "app/module_sound_player.h"
#include "video/platform_video_player.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

bool multimediaMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

void useMedia(const QString &what)
{
    if (what == QStringLiteral("sound")) {
        ModuleSoundPlayer player;
        auto playing = player.playAsset(QStringLiteral("assets/sounds/send.mp3"));
        Q_UNUSED(playing);
    } else {
        const std::unique_ptr<PlatformVideoPlayer> player =
            PlatformVideoPlayer::create(QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")));
        player->dispose();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    std::printf("before: %s\n", multimediaMapped() ? "mapped" : "not mapped");
    useMedia(QString::fromUtf8(argv[1]));
    std::printf("after: %s\n", multimediaMapped() ? "mapped" : "not mapped");
    return 0;
}
