#include "app/later_starts.h"

#include "app/karvo_app.h"
#include "platform/async/task_helpers.h"
#include "platform/system/single_instance.h"
#include "platform/ui/navigation/navigator.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

void bringToFront(QWidget *window)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

QCoro::Task<> openLink(QPointer<Navigator> navigator, QString link)
{
    if (!navigator)
        co_return;
    auto opening = navigator->pushNamed(link);
    co_await std::move(opening);
}

} // namespace

void answerLaterStarts(SingleInstance &instance, KarVoApp &root)
{
    QObject::connect(&instance, &SingleInstance::laterStart, &root, [&root](const QStringList &arguments) {
        bringToFront(&root);
        if (const std::optional<QString> link = chatLinkIn(arguments))
            startDetached(openLink(&root.navigator(), *link), QStringLiteral("chat link"));
    });
}

std::optional<QString> chatLinkIn(const QStringList &arguments)
{
    static const QRegularExpression chatLink(QStringLiteral("^/chat/\\d+$"));
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (chatLink.match(arguments[i]).hasMatch())
            return arguments[i];
    return std::nullopt;
}
