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

DesktopMessageAlert::DesktopMessageAlert(ProviderContainer &container, std::shared_ptr<PreferencesStore> preferences)
    : _container(container), _preferences(std::move(preferences))
{
}

bool DesktopMessageAlert::allowed() const
{
    const QString key = NotificationSettings::preferenceKeyOf(NotificationSettings::messageKey);
    return !_preferences || _preferences->getBool(key).value_or(true);
}

void DesktopMessageAlert::show(const QJsonObject &message) const
{
    if (!allowed())
        return;
    Conversation chat;
    try {
        chat.lastMessage = Message::fromJson(message);
    } catch (...) {
        logLine(QStringLiteral("Alert"), QStringLiteral("unreadable message: ") + currentExceptionText());
        return;
    }
    // A chat the list does not hold yet is named after the client.
    QString title = appName;
    if (_container.isBuilt(conversationsProvider)) {
        for (const Conversation &listed : _container.read(conversationsProvider).conversations) {
            if (listed.id == chat.lastMessage->conversationId) {
                chat.type = listed.type;
                title = karvoConversationTitle(listed);
                break;
            }
        }
    }
    LocalNotificationService::instance().showNotification(title, karvoConversationPreview(chat));
}
