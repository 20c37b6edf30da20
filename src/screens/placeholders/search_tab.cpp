/*
 * Builds a placeholder page titled 发现 and adds no behaviour.
 */
#include "screens/placeholders/search_tab.h"

SearchTab::SearchTab(QWidget *parent) : PlaceholderPage(QStringLiteral("发现"), parent)
{
}
