/*
 * Builds the feed tab as a PlaceholderPage given the text 首页.
 */
#include "screens/home/home/feed_tab.h"

FeedTab::FeedTab(QWidget *parent) : PlaceholderPage(QStringLiteral("首页"), parent) {}
