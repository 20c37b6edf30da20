#pragma once

#include "platform/providers/provider_container.h"
#include "platform/providers/state_notifier_provider.h"
#include "screens/home/shell_session.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <memory>
#include <vector>

// A session the tests set by hand in place of the session notifier, and a
// sign-out that only counts its calls.
namespace session {

inline const StateProvider<ShellSession> fakeSessionProvider([](Ref &) {
    return std::make_unique<StateController<ShellSession>>(ShellSession{});
});

inline std::vector<ProviderOverride> overrides(std::shared_ptr<int> signOuts = std::make_shared<int>(0))
{
    return {shellSessionProvider.overrideWith([](Ref &ref) { return ref.watch(fakeSessionProvider); }),
            shellSignOutProvider.overrideWithValue([signOuts] { ++*signOuts; })};
}

inline User user(qint64 id, const QString &username, const QString &displayName)
{
    return User::fromJson({{QStringLiteral("id"), id},
                           {QStringLiteral("username"), username},
                           {QStringLiteral("display_name"), displayName}});
}

inline void signIn(ProviderContainer &container, const User &who)
{
    container.readNotifier(fakeSessionProvider).setState(ShellSession{who, true});
    QCoreApplication::processEvents(); // the shell's view of the session is rebuilt on the next turn
}

inline void signOut(ProviderContainer &container)
{
    container.readNotifier(fakeSessionProvider).setState(ShellSession{});
    QCoreApplication::processEvents();
}

} // namespace session
