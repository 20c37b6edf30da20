#include "screens/search/search_tab.h"

SearchTab::SearchTab(QWidget *parent) : PlaceholderPage(QStringLiteral("发现"), parent) {}
