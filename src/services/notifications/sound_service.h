#pragma once

#include "services/chat/send_sound.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class PreferencesStore;
class SoundPlayer;

// The client's three short sounds: sending, an in-app notification and a
// friend coming online. The "pref_sound_enabled" preference silences all
// three (missing or unreadable means on); each sound is throttled on its own
// so that a burst of events gives one sound. The throttle runs on a monotonic
// clock, so a wall clock set back cannot silence sounds. One instance for the
// run; UI thread only. Nothing here fails toward a caller: callers start a
// sound and never wait for it.
class SoundService final : public SendSound {
public:
    static constexpr qint64 throttleMs = 500;
    static const QString sendAsset;         // "assets/sounds/send.mp3"
    static const QString notificationAsset; // "assets/sounds/notification.mp3"
    static const QString onlineAsset;       // "assets/sounds/online.mp3"

    struct Dependencies {
        std::shared_ptr<SoundPlayer> player; // none: every sound is silence
        // The switch's store; none reads as on.
        std::function<std::shared_ptr<PreferencesStore>()> preferences;
        // Milliseconds on a clock that never goes back.
        std::function<qint64()> monotonicMs;
    };

    explicit SoundService(Dependencies dependencies);

    // The run's service; installs itself as the send sound on first use.
    static SoundService &instance();
    // Start-up hands over the platform player and the preferences.
    void setPlayer(std::shared_ptr<SoundPlayer> player) { _deps.player = std::move(player); }
    static void setPreferences(std::shared_ptr<PreferencesStore> preferences);

    QCoro::Task<> playSendSound() override;
    QCoro::Task<> playNotificationSound();
    QCoro::Task<> playOnlineSound();
    // Once it succeeded, later calls do nothing; a failure is tried again next time.
    QCoro::Task<> unlockAudio();

    bool isUnlocked() const { return _unlocked; }

private:
    QCoro::Task<> _play(QString assetPath, QString soundKey);
    bool _isSoundEnabled() const;

    Dependencies _deps;
    bool _unlocked = false;
    QHash<QString, qint64> _lastPlayedAt; // by sound key; never shrinks
};
