/*
 * Builds a placeholder page titled 部署 and adds no behaviour.
 */
#include "screens/placeholders/deployments_screen.h"

DeploymentsScreen::DeploymentsScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("部署"), parent)
{
}
