#pragma once

#include "video/media_module.h"

#include <QObject>

// The media module's entry: the client loads this library on its first video or sound.
class QtMediaModule final : public QObject, public MediaModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KarvoMediaModule_iid)
    Q_INTERFACES(MediaModule)
public:
    std::unique_ptr<PlatformVideoPlayer> createVideoPlayer(const QUrl &url) override;
    std::unique_ptr<SoundPlayer> createSoundPlayer() override;
};
