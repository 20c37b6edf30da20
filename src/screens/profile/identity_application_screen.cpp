/*
 * Passes a fixed title to the placeholder and moves the role name into the page.
 */
#include "screens/profile/identity_application_screen.h"

IdentityApplicationScreen::IdentityApplicationScreen(std::optional<QString> initialRoleName, QWidget *parent)
    : PlaceholderPage(QStringLiteral("身份申请"), parent), _initialRoleName(std::move(initialRoleName))
{
}
