#pragma once

#include "utils/bar_scroll_handler.h"

class ProviderContainer;
class QWidget;

// The scroll of a home tab's list as it concerns the home bars: only the tab
// on show moves them, and only in the narrow layout (the wide one has room
// for every header, so they stay).
void handleHomeTabScroll(const QWidget *tab, const ScrollUpdate &update, ProviderContainer &container);
