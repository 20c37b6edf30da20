/*
 * Shows the settings page as a PlaceholderPage titled "设置", adding nothing else.
 */
#include "screens/profile/settings_screen.h"

SettingsScreen::SettingsScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("设置"), parent) {}
