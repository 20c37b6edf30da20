/*
 * Colours a widget at once, then again on each applied signal until the widget is destroyed.
 */
#include "platform/ui/theme_follower.h"

#include "platform/ui/application_theme.h"

#include <QWidget>

void followTheme(QWidget *widget, std::function<void()> applyColours)
{
    applyColours();
    QObject::connect(&ApplicationTheme::notifier(), &ApplicationTheme::applied, widget, std::move(applyColours));
}
