#pragma once

class QAbstractScrollArea;
class QWidget;

// A page and the list filling it on the look's background colour (not the input surface colour a
// list's base would take), as every full-page list shows its rows.
void paintPageBackground(QWidget *page, QAbstractScrollArea *list);
