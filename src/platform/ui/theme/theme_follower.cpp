/*
 * Runs the callback once, then connects it with the owner as context, which ends the connection
 * when the owner is destroyed.
 */
#include "platform/ui/theme/theme_follower.h"

#include "platform/ui/theme/application_theme.h"

void followTheme(QObject *owner, std::function<void()> applyColours)
{
    applyColours();
    QObject::connect(&ApplicationTheme::notifier(), &ApplicationTheme::applied, owner, std::move(applyColours));
}
