/*
 * Builds a scroll area around nested layouts: the outer one carries the margins and the vertical
 * placement, and the row inside it centres a column of limited width. Callers fill that column
 * through column().
 */
#include "platform/ui/forms/scrolling_form_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ScrollingFormColumn::ScrollingFormColumn(QMargins margins, bool centreVertically, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Tab goes from field to field; the keys that scroll the form reach it without the focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(margins);
    auto *row = new QHBoxLayout;
    auto *columnWidget = new QWidget(content);
    columnWidget->setMaximumWidth(maxContentWidth);
    _column = new QVBoxLayout(columnWidget);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The side stretches have factor 0, so the column grows first and they share what is left: a
    // row 1000 wide gives 440 to the column and 280 to each side.
    row->addStretch();
    row->addWidget(columnWidget, 1);
    row->addStretch();
    if (centreVertically)
        outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    setWidget(content);
}
