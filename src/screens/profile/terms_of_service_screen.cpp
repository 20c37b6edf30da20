/*
 * Shows the terms of service page as a PlaceholderPage titled "服务条款".
 */
#include "screens/profile/terms_of_service_screen.h"

TermsOfServiceScreen::TermsOfServiceScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("服务条款"), parent) {}
