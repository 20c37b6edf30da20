/*
 * Nests a column of limited width inside a resizable scroll area; pages put their rows into that
 * column.
 */
#include "screens/profile/settings/settings_page_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SettingsPageBody::SettingsPageBody(QWidget *parent) : QScrollArea(parent), _column(new QVBoxLayout)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(true);
    canvas->setBackgroundRole(QPalette::Window);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setMaximumWidth(maxContentWidth);
    content->setLayout(_column);
    _column->setContentsMargins(16, 16, 16, 0);
    _column->setSpacing(0);
    // The content grows to its maximum first and the stretches share the rest: 1000 px gives 720
    // and 140 on both sides.
    centre->addStretch();
    centre->addWidget(content, 1);
    centre->addStretch();
    setWidget(canvas);
}
