/*
 * Stacks an app bar on an otherwise empty page, with a stretch below that takes the spare height
 * and holds the bar at the top.
 */
#include "widgets/placeholder_page.h"

#include "platform/ui/navigation/app_bar.h"

#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent) : QWidget(parent), _pageTitle(title)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(title, this));
    layout->addStretch(1);
}
