/*
 * Plays the three short sounds through one shared path. Each public play method passes its asset
 * and a key to _play(), which checks the preference, then the throttle for that key, and only then
 * awaits the player. Exceptions on that path and in unlockAudio() end as log lines.
 */
#include "services/notifications/sound_service.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "services/notifications/sound_player.h"

#include <QElapsedTimer>

const QString SoundService::sendAsset = QStringLiteral("assets/sounds/send.mp3");
const QString SoundService::notificationAsset = QStringLiteral("assets/sounds/notification.mp3");
const QString SoundService::onlineAsset = QStringLiteral("assets/sounds/online.mp3");

namespace {

// Kept outside the service so that setPreferences() can run before or after instance() is first
// called; the service's getter reads this slot anew each time.
std::shared_ptr<PreferencesStore> &runPreferences()
{
    static std::shared_ptr<PreferencesStore> preferences;
    return preferences;
}

// Counts from its own first call, which starts the timer, so only differences between two readings
// mean anything.
qint64 monotonicNow()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

SoundService::SoundService(Dependencies dependencies) : _deps(std::move(dependencies))
{
    if (!_deps.monotonicMs)
        _deps.monotonicMs = &monotonicNow;
}

SoundService &SoundService::instance()
{
    // Never deleted, so the pointer given to SendSound::install() stays valid until the process
    // ends.
    static SoundService *service = [] {
        auto *created = new SoundService(Dependencies{{}, [] { return runPreferences(); }, &monotonicNow});
        SendSound::install(created);
        return created;
    }();
    return *service;
}

void SoundService::setPreferences(std::shared_ptr<PreferencesStore> preferences)
{
    runPreferences() = std::move(preferences);
}

QCoro::Task<> SoundService::playSendSound()
{
    return _play(sendAsset, QStringLiteral("send"));
}

QCoro::Task<> SoundService::playNotificationSound()
{
    return _play(notificationAsset, QStringLiteral("notification"));
}

QCoro::Task<> SoundService::playOnlineSound()
{
    return _play(onlineAsset, QStringLiteral("online"));
}

// Read for each play, so a changed switch takes effect with the next sound.
bool SoundService::_isSoundEnabled() const
{
    try {
        const std::shared_ptr<PreferencesStore> store = _deps.preferences ? _deps.preferences() : nullptr;
        return !store || store->getBool(QStringLiteral("pref_sound_enabled")).value_or(true);
    } catch (...) {
        return true; // a value of another type reads as on
    }
}

QCoro::Task<> SoundService::_play(QString assetPath, QString soundKey)
{
    try {
        if (!_isSoundEnabled())
            co_return;
        // Check and record with no wait in between: plays started together give one sound.
        const qint64 now = _deps.monotonicMs();
        // With a play recorded at 1000, one at 1499 is dropped and one at 1500 goes through. A
        // dropped play does not move the record, so a steady stream still sounds about every 500
        // ms.
        const auto last = _lastPlayedAt.constFind(soundKey);
        if (last != _lastPlayedAt.cend() && now - *last < throttleMs)
            co_return;
        _lastPlayedAt.insert(soundKey, now);
        // The local copy keeps the player alive during the wait, even if setPlayer() replaces it
        // meanwhile.
        if (const std::shared_ptr<SoundPlayer> player = _deps.player) {
            QCoro::Task<> playing = player->playAsset(assetPath);
            co_await std::move(playing);
        }
    } catch (...) {
        writeLogLine(QStringLiteral("SoundService: failed to play ") + soundKey + QStringLiteral(" — ")
                     + currentExceptionText());
    }
}

QCoro::Task<> SoundService::unlockAudio()
{
    if (_unlocked)
        co_return;
    try {
        if (const std::shared_ptr<SoundPlayer> player = _deps.player) {
            QCoro::Task<> unlocking = player->unlock();
            co_await std::move(unlocking);
        }
        // Reached only when unlock() did not throw, which is what leaves a failed attempt open to
        // another try.
        _unlocked = true;
        writeLogLine(QStringLiteral("SoundService: audio context unlocked"));
    } catch (...) {
        writeLogLine(QStringLiteral("SoundService: unlock failed — ") + currentExceptionText());
    }
}
