#include "screens/comic/comic_timeline_page.h"

ComicTimelinePage::ComicTimelinePage(QWidget *parent) : PlaceholderPage(QStringLiteral("漫展时间线"), parent) {}
