/*
 * Lays the child out edge to edge, so the wrapper adds no margin of its own.
 */
#include "widgets/update_gate_placeholder.h"

#include <QVBoxLayout>

UpdateGatePlaceholder::UpdateGatePlaceholder(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}
