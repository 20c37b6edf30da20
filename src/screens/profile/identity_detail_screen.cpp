/*
 * Passes a fixed title to the placeholder and keeps the application given.
 */
#include "screens/profile/identity_detail_screen.h"

IdentityDetailScreen::IdentityDetailScreen(IdentityApplication application, QWidget *parent)
    : PlaceholderPage(QStringLiteral("身份详情"), parent), _application(std::move(application))
{
}
