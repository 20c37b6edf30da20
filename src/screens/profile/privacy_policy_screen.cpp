/*
 * Like the open source page, only a title handed to PlaceholderPage.
 */
#include "screens/profile/privacy_policy_screen.h"

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("隐私政策"), parent) {}
