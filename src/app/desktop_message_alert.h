#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class PreferencesStore;
class ProviderContainer;

// Tells a user away from the window (another window active, or this one
// minimised) about a chat message through the desktop's own notification:
// titled as the messages tab names the chat, with the tab's one-line preview
// of the message. The "消息提醒" switch stored off silences it; where the
// desktop shows no notifications nothing is shown. UI thread only; the
// container and the preferences outlive it.
class DesktopMessageAlert {
public:
    DesktopMessageAlert(ProviderContainer &container, std::shared_ptr<PreferencesStore> preferences);

    // The flattened message of a "new_message" event.
    void show(const QJsonObject &message) const;

private:
    bool allowed() const;

    ProviderContainer &_container;
    std::shared_ptr<PreferencesStore> _preferences;
};
