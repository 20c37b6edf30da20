#include "video/media_module.h"

#include "config/build_config.h"

namespace {

// Stands in for the real player where the module is missing: its opening fails with the reason, so the video
// shows its error state.
class UnavailableVideoPlayer final : public PlatformVideoPlayer {
public:
    explicit UnavailableVideoPlayer(QString reason) : _reason(std::move(reason)) {}

    QCoro::Task<> initialize() override
    {
        throw VideoPlaybackError(_reason);
        co_return;
    }
    void play() override {}
    void pause() override {}
    void seekTo(std::chrono::microseconds) override {}
    void setVolume(double) override {}
    void dispose() override {}
    PlatformVideoValue value() const override { return {}; }
    QImage currentFrame() const override { return {}; }

private:
    QString _reason;
};

} // namespace

LoadedMediaModule LoadedMediaModule::load(const QString &folder)
{
    return loadFrom(folder, QStringLiteral(KARVO_MEDIA_MODULE_FILE), QStringLiteral("media module"));
}

std::unique_ptr<PlatformVideoPlayer> LoadedMediaModule::createVideoPlayer(const QUrl &url) const
{
    if (!module())
        return std::make_unique<UnavailableVideoPlayer>(error());
    return module()->createVideoPlayer(url);
}

std::unique_ptr<SoundPlayer> LoadedMediaModule::createSoundPlayer() const
{
    if (!module())
        return nullptr;
    return module()->createSoundPlayer();
}
