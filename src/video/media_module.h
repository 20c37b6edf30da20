#pragma once

#include "platform/modules/loaded_client_module.h"
#include "services/notifications/sound_player.h"
#include "video/platform_video_player.h"

#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <memory>

// What the media module offers: the players that need Qt Multimedia. The module is a library of its own, loaded
// on the first video or sound, so the multimedia stack (its sound server client, decoders and media framework)
// costs nothing before then.
class MediaModule {
public:
    virtual ~MediaModule() = default;

    virtual std::unique_ptr<PlatformVideoPlayer> createVideoPlayer(const QUrl &url) = 0;
    virtual std::unique_ptr<SoundPlayer> createSoundPlayer() = 0;
};

#define KarvoMediaModule_iid "app.karvo.client.MediaModule/1"
Q_DECLARE_INTERFACE(MediaModule, KarvoMediaModule_iid)

// The media module as found in one folder, or why it could not be loaded. Without the module a video player
// fails its opening with that reason and a sound player is silent.
class LoadedMediaModule : public LoadedClientModule<LoadedMediaModule, MediaModule> {
public:
    // The module's file in `folder`, loaded once per process; nothing else is searched.
    static LoadedMediaModule load(const QString &folder);

    std::unique_ptr<PlatformVideoPlayer> createVideoPlayer(const QUrl &url) const;
    std::unique_ptr<SoundPlayer> createSoundPlayer() const;
};
