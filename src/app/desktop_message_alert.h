#pragma once

#include "models/message.h"
#include "platform/async/clock.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class PreferencesStore;
class ProviderContainer;

// Tells a user away from the window (another window active, or this one
// minimised) about a chat message through the desktop's own notification:
// titled as the messages tab names the chat, with the tab's one-line preview
// of the message. The "消息提醒" switch stored off silences it; where the
// desktop shows no notifications nothing is shown. The messages of one chat
// that come within `groupingWindow` of its first make one notification at
// the window's end, with their count and the newest one's preview. UI thread
// only; the container and the preferences outlive it.
class DesktopMessageAlert {
public:
    static constexpr std::chrono::milliseconds groupingWindow{2000};

    DesktopMessageAlert(ProviderContainer &container, std::shared_ptr<PreferencesStore> preferences,
                        Clock &clock = Clock::system());

    // The flattened message of a "new_message" event.
    void show(const QJsonObject &message);

private:
    struct Group {
        int count = 0;
        Message newest;
        TimerHandle timer;
    };

    bool allowed() const;
    void showGroup(qint64 conversationId);

    ProviderContainer &_container;
    std::shared_ptr<PreferencesStore> _preferences;
    Clock &_clock;
    QHash<qint64, Group> _groups;
    QObject _context; // of the timers; declared last so that they go first
};
