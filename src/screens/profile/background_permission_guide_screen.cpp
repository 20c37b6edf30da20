/*
 * Gives the placeholder page its title, the vendor push notification settings.
 */
#include "screens/profile/background_permission_guide_screen.h"

BackgroundPermissionGuideScreen::BackgroundPermissionGuideScreen(QWidget *parent)
    : PlaceholderPage(QStringLiteral("厂商推送通知设置"), parent)
{
}
