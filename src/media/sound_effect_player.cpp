/*
 * Plays short bundled sounds by asset path. playAsset maps the path to a resource, checks that it
 * and an output device exist, then fetches the effect from a cache that grows by one entry per
 * resource.
 */
#include "media/sound_effect_player.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SoundEffectPlayer::SoundEffectPlayer(QObject *parent) : QObject(parent) {}

QString SoundEffectPlayer::resourceFor(const QString &assetPath)
{
    const QFileInfo asset(assetPath);
    // Only the last suffix is replaced: "a/b.c.mp3" gives ":/a/b.c.wav".
    return QStringLiteral(":/") + asset.path() + QLatin1Char('/') + asset.completeBaseName() + QStringLiteral(".wav");
}

QSoundEffect *SoundEffectPlayer::effectFor(const QString &resource)
{
    if (QSoundEffect *known = _effects.value(resource))
        return known;
    auto *effect = new QSoundEffect(this);
    // QFile takes ":/..." but a URL needs "qrc:/...", hence the prefix.
    effect->setSource(QUrl(QStringLiteral("qrc") + resource));
    effect->setVolume(0.6f);
    _effects.insert(resource, effect);
    return effect;
}

QCoro::Task<> SoundEffectPlayer::playAsset(QString path)
{
    try {
        const QString resource = resourceFor(path);
        if (!QFile::exists(resource) || QMediaDevices::defaultAudioOutput().isNull())
            co_return;
        QSoundEffect *effect = effectFor(resource);
        // A sound still playing starts again from its beginning.
        effect->stop();
        effect->play();
    } catch (...) {
        // Sound is a nicety: whatever the platform does wrong stays silent.
    }
    co_return;
}
