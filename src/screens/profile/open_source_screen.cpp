/*
 * Passes only a title to PlaceholderPage, which supplies everything else.
 */
#include "screens/profile/open_source_screen.h"

OpenSourceScreen::OpenSourceScreen(QWidget *parent) : PlaceholderPage(QStringLiteral("开源许可"), parent) {}
