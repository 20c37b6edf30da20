/*
 * Shows a plain placeholder page titled "部署", adding nothing else.
 */
#include "screens/profile/deployments_screen.h"

DeploymentsScreen::DeploymentsScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("部署"), parent) {}
