/*
 * Forwards a scroll update to the shared bar handler unless the tab is hidden or wide.
 */
#include "screens/home/home_bar_scroll.h"

#include "screens/home/wide_shell_scope.h"

#include <QWidget>

void handleHomeTabScroll(const QWidget *tab, const ScrollUpdate &update, ProviderContainer &container)
{
    if (tab->isVisible() && !WideShellScope::isWideOf(tab))
        handleBarScrollNotification(update, container);
}
