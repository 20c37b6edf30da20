/*
 * Gives a page, its list and the list's viewport the same background colour, read at the time of
 * the call, so a later change of the look needs another call.
 */
#include "widgets/page_background.h"

#include "config/theme_palette.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QWidget>

void paintPageBackground(QWidget *page, QAbstractScrollArea *list)
{
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    page->setPalette(palette);
    QPalette listPalette = list->palette();
    listPalette.setColor(QPalette::Window, AppColors::background());
    listPalette.setColor(QPalette::Base, AppColors::background());
    list->setPalette(listPalette);
    list->viewport()->setPalette(listPalette);
}
