#include "video/media_module.h"

#include "config/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QtDebug>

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
    const QString file = QDir(folder).absoluteFilePath(QStringLiteral(KARVO_MEDIA_MODULE_FILE));
    LoadedMediaModule loaded;
    // The library stays for the rest of the process, also through the exit: the players it made may outlive any
    // owner here, and the media framework's threads may still run its code.
    QPluginLoader loader(file);
    loader.setLoadHints(QLibrary::PreventUnloadHint);
    QObject *instance = loader.instance();
    loaded._module = qobject_cast<MediaModule *>(instance);
    if (!loaded._module) {
        loaded._error = QStringLiteral("media module unavailable: ") + file + QStringLiteral(" (")
                        + (instance ? QStringLiteral("not a media module") : loader.errorString()) + QLatin1Char(')');
        qWarning().noquote() << loaded._error;
    }
    return loaded;
}

const LoadedMediaModule &LoadedMediaModule::application()
{
    static const LoadedMediaModule module = load(applicationFolder());
    return module;
}

QString LoadedMediaModule::applicationFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(KARVO_MEDIA_MODULE_DIR));
}

std::unique_ptr<PlatformVideoPlayer> LoadedMediaModule::createVideoPlayer(const QUrl &url) const
{
    if (!_module)
        return std::make_unique<UnavailableVideoPlayer>(_error);
    return _module->createVideoPlayer(url);
}

std::unique_ptr<SoundPlayer> LoadedMediaModule::createSoundPlayer() const
{
    if (!_module)
        return nullptr;
    return _module->createSoundPlayer();
}
