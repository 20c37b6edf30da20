#include "screens/notifications/notifications_tab.h"

NotificationsTab::NotificationsTab(QWidget *parent) : PlaceholderPage(QStringLiteral("通知"), parent) {}
