/*
 * Chooses where players come from, the test factory if one is set and the media module otherwise,
 * and holds the small value and error helpers.
 */
#include "video/platform_video_player.h"

#include "video/media_module.h"

namespace {

PlatformVideoPlayer::Factory &testFactory()
{
    static PlatformVideoPlayer::Factory factory;
    return factory;
}

} // namespace

double PlatformVideoValue::aspectRatio() const
{
    if (size.width() <= 0 || size.height() <= 0)
        return 1.0;
    // Converted before dividing: 1920 by 1080 gives about 1.78, where whole numbers would give 1.
    return double(size.width()) / double(size.height());
}

VideoPlaybackError::VideoPlaybackError(const QString &what) : std::runtime_error(what.toStdString()) {}

std::unique_ptr<PlatformVideoPlayer> PlatformVideoPlayer::create(const QUrl &url)
{
    if (testFactory())
        return testFactory()(url);
    return LoadedMediaModule::application().createVideoPlayer(url);
}

void PlatformVideoPlayer::setFactoryForTesting(Factory factory)
{
    testFactory() = std::move(factory);
}
