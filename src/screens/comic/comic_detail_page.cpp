#include "screens/comic/comic_detail_page.h"

ComicDetailPage::ComicDetailPage(qint64 eventId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("漫展详情"), parent), _eventId(eventId)
{
}
