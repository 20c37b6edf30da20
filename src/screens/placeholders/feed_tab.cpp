/*
 * Builds a placeholder page titled 首页 and adds no behaviour.
 */
#include "screens/placeholders/feed_tab.h"

FeedTab::FeedTab(QWidget *parent) : PlaceholderPage(QStringLiteral("首页"), parent)
{
}
