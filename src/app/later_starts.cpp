#include "app/later_starts.h"

#include "app/karvo_app.h"
#include "platform/async/task_helpers.h"
#include "platform/system/single_instance.h"
#include "platform/ui/navigation/navigator.h"

#include <QPointer>
#include <QRegularExpression>

#include <utility>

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

LaterStarts::LaterStarts(SingleInstance &instance) : QObject(&instance)
{
    connect(&instance, &SingleInstance::laterStart, this, [this](const QStringList &arguments) {
        if (_root)
            answer(arguments);
        else
            _waiting.append(arguments);
    });
}

void LaterStarts::openOwnLink(const QStringList &arguments)
{
    if (const std::optional<QString> link = chatLinkIn(arguments))
        _link = link;
}

void LaterStarts::answerWith(KarVoApp &root)
{
    _root = &root;
    // Queued: the first page gives way inside the navigator's own change.
    connect(&root.navigator(), &Navigator::stackChanged, this, &LaterStarts::openWaitingLink, Qt::QueuedConnection);
    for (const QStringList &arguments : std::exchange(_waiting, {}))
        answer(arguments);
}

void LaterStarts::answer(const QStringList &arguments)
{
    bringToFront(_root);
    if (const std::optional<QString> link = chatLinkIn(arguments)) {
        _link = link;
        openWaitingLink();
    }
}

// The first page replaces itself with home or the sign-in page: a link opened over it would be replaced too.
// Signed out, the link waits for the sign-in: a chat belongs to a session.
void LaterStarts::openWaitingLink()
{
    if (!_root || !_link || !_root->showsSignedInPage())
        return;
    startDetached(openLink(&_root->navigator(), *std::exchange(_link, std::nullopt)), QStringLiteral("chat link"));
}

std::optional<QString> chatLinkIn(const QStringList &arguments)
{
    static const QRegularExpression chatLink(QStringLiteral("^/chat/\\d+$"));
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (chatLink.match(arguments[i]).hasMatch())
            return arguments[i];
    return std::nullopt;
}
