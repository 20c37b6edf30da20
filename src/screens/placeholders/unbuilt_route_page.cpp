/*
 * Shows the given screen name as one centred label and keeps a copy for callers to read back.
 */
#include "screens/placeholders/unbuilt_route_page.h"

#include <QLabel>
#include <QVBoxLayout>

UnbuiltRoutePage::UnbuiltRoutePage(const QString &screenName, QWidget *parent)
    : QWidget(parent), _screenName(screenName)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(screenName, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
