#include "screens/comic/comic_upload_page.h"

ComicUploadPage::ComicUploadPage(std::optional<qint64> eventId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("漫展"), parent), _eventId(std::move(eventId))
{
}
