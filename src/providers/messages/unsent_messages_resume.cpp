#include "providers/messages/unsent_messages_resume.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"
#include "providers/conversations/conversations_notifier.h"
#include "providers/messages/messages_notifier.h"
#include "services/cache/data_layer.h"

#include <QPointer>
#include <QSet>

namespace {

QCoro::Task<> resumeFromDatabase(QPointer<ProviderContainer> container, QPointer<DataLayer> data, qint64 currentUserId)
{
    if (!data)
        co_return;
    QList<Message> unsent;
    try {
        QCoro::Task<QList<Message>> loading = data->loadUnsentMessagesFromDb();
        unsent = co_await std::move(loading);
    } catch (...) {
        logLine(QStringLiteral("Chat"),
                QStringLiteral("reading unsent messages failed (non-fatal): ") + currentExceptionText());
        co_return;
    }
    // Another account signed in meanwhile: these rows are not its to send.
    if (!container
        || ConversationsNotifier::signedInUserId(container->read(conversationsServicesProvider)) != currentUserId)
        co_return;
    QSet<qint64> conversations;
    for (const Message &message : std::as_const(unsent))
        if (message.senderId == currentUserId)
            conversations.insert(message.conversationId);
    for (const qint64 conversationId : std::as_const(conversations)) {
        if (!container)
            co_return;
        MessagesNotifier &notifier = container->readNotifier(messagesProvider(conversationId));
        startDetached(notifier.resumeUnsent(currentUserId), QStringLiteral("[Chat] resume unsent messages"));
    }
}

} // namespace

void resumeUnsentMessages(ProviderContainer &container)
{
    const ConversationsNotifier::Services services = container.read(conversationsServicesProvider);
    const std::optional<qint64> userId = ConversationsNotifier::signedInUserId(services);
    if (services.dataLayer && userId)
        startDetached(resumeFromDatabase(&container, services.dataLayer, *userId),
                      QStringLiteral("[Chat] resume unsent messages"));
}
