/*
 * Only gives the placeholder page its title; it loads nothing.
 */
#include "screens/profile/identity_center_screen.h"

IdentityCenterScreen::IdentityCenterScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("我的身份"), parent) {}
