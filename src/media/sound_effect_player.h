#pragma once

#include "services/notifications/sound_player.h"

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

// Plays the client's sounds through Qt Multimedia. The sounds are bundled as
// WAV resources under the asset's name ("assets/sounds/send.mp3" is
// ":/assets/sounds/send.wav"), each loaded once into its own effect on first
// use. Without an audio output device, or without the resource, it stays
// silent and prints nothing. UI thread only.
class SoundEffectPlayer final : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    explicit SoundEffectPlayer(QObject *parent = nullptr);

    QCoro::Task<> playAsset(QString path) override;
    // Desktop output needs no user gesture.
    QCoro::Task<> unlock() override { co_return; }

    // The bundled resource an asset path names.
    static QString resourceFor(const QString &assetPath);

private:
    QSoundEffect *effectFor(const QString &resource);

    QHash<QString, QSoundEffect *> _effects;
};
