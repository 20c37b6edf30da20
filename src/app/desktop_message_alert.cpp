/*
 * Gathers chat messages per conversation and turns each batch into one desktop notification.
 * show() parses a message and files it under its conversation id; the first of a group starts the
 * timer that calls showGroup(). Both steps ask allowed(), so switching alerts off while a group
 * waits drops that group too.
 */
#include "app/desktop_message_alert.h"

#include "models/notification_settings.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "services/notifications/local_notification_service.h"
#include "widgets/chat/karvo_conversation_helpers.h"

namespace {

const QString appName = QStringLiteral("卡沃");

} // namespace

DesktopMessageAlert::DesktopMessageAlert(ProviderContainer &container, std::shared_ptr<PreferencesStore> preferences,
                                         Clock &clock)
    : _container(container), _preferences(std::move(preferences)), _clock(clock)
{
}

bool DesktopMessageAlert::allowed() const
{
    // A missing store or a value never stored counts as allowed; only a stored false silences.
    const QString key = NotificationSettings::preferenceKeyOf(NotificationSettings::messageKey);
    return !_preferences || _preferences->getBool(key).value_or(true);
}

void DesktopMessageAlert::show(const QJsonObject &message)
{
    if (!allowed())
        return;
    Message read;
    try {
        read = Message::fromJson(message);
    } catch (...) {
        logLine(QStringLiteral("Alert"), QStringLiteral("unreadable message: ") + currentExceptionText());
        return;
    }
    const qint64 conversationId = read.conversationId;
    Group &group = _groups[conversationId];
    group.newest = read;
    // Later messages do not restart the timer: three arriving at 0, 0.5 and 1.5 seconds give one
    // notification at 2 seconds, with "[3条]" before the preview of the third.
    if (++group.count == 1)
        group.timer =
            _clock.singleShot(groupingWindow, &_context, [this, conversationId] { showGroup(conversationId); });
}

void DesktopMessageAlert::showGroup(qint64 conversationId)
{
    // Taking the group out first lets the chat's next message count from 1 again and start a new
    // timer.
    const Group group = _groups.take(conversationId);
    if (group.count == 0 || !allowed())
        return;
    Conversation chat;
    chat.lastMessage = group.newest;
    // A chat the list does not hold yet is named after the client.
    QString title = appName;
    if (_container.isBuilt(conversationsProvider)) {
        for (const Conversation &listed : _container.read(conversationsProvider).conversations) {
            if (listed.id == conversationId) {
                chat.type = listed.type;
                title = karvoConversationTitle(listed);
                break;
            }
        }
    }
    const QString preview = karvoConversationPreview(chat);
    LocalNotificationService::instance().showNotification(
        title, group.count > 1 ? QStringLiteral("[%1条] %2").arg(group.count).arg(preview) : preview);
}
