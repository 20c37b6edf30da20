#include "screens/comic/comic_my_events_page.h"

ComicMyEventsPage::ComicMyEventsPage(QWidget *parent) : PlaceholderPage(QStringLiteral("我的漫展"), parent) {}
