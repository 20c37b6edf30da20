#include "screens/messages/messages_tab.h"

MessagesTab::MessagesTab(QWidget *parent) : PlaceholderPage(QStringLiteral("消息"), parent) {}
