/*
 * Builds the layout and labels of one event row once and refills them on each bind, so the same
 * widget can serve another event later. The labels stay and take new text and colours, while the
 * cover widget is replaced by a new one. The tap handler is set once and relies on the event that
 * the last bind stored.
 */
#include "screens/search/comic_event_summary_row.h"

#include "config/theme_palette.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "screens/search/discovery_navigation.h"
#include "utils/app_date_utils.h"
#include "utils/image_utils.h"
#include "widgets/comic/comic_event_look.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ComicEventSummaryRow::ComicEventSummaryRow(QWidget *parent)
    : TapRow(parent), _row(new QHBoxLayout(this)), _name(new ElidedLabel), _dates(new PlainLabel),
      _status(new PlainLabel), _where(new ElidedLabel)
{
    _row->setContentsMargins(16, 10, 16, 10);
    _row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QFont bold = _name->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    _name->setFont(bold);
    setFontStyle(_dates, 13);
    setFontStyle(_status, 13);
    QFont small = _where->font();
    small.setPixelSize(13);
    _where->setFont(small);
    texts->addWidget(_name);
    auto *when = new QHBoxLayout;
    when->setSpacing(8);
    when->addWidget(_dates);
    when->addWidget(_status);
    when->addStretch();
    texts->addLayout(when);
    texts->addWidget(_where);
    texts->addStretch();
    _row->addLayout(texts, 1);
    // The id is read when the tap comes, so a row bound again opens its current event: id 42 gives
    // /comic/detail/42.
    setOnTap([this] { DiscoveryNavigation::openRoute(this, QStringLiteral("/comic/detail/%1").arg(_event.id)); });
}

void ComicEventSummaryRow::bind(const ComicEvent &event)
{
    _event = event;
    // Null on the first bind only. Later the old cover must leave the layout before its successor
    // takes index 0; deleteLater puts its destruction off to the event loop.
    if (_cover) {
        _row->removeWidget(_cover);
        _cover->deleteLater();
    }
    _cover = ImageUtils::buildPostImage(event.coverImage, coverSide, coverSide);
    _cover->setFixedSize(coverSide, coverSide);
    _row->insertWidget(0, _cover, 0, Qt::AlignTop);

    _name->setText(event.name);
    setTextColor(_name, &AppColors::textPrimary);
    const QString dates =
        AppDateUtils::formatDateRange(event.startDate.value_or(QString()), event.endDate.value_or(QString()));
    _dates->setText(dates);
    // A hidden label takes no room in the layout, so the status then starts at the left edge.
    _dates->setVisible(!dates.isEmpty());
    setTextColor(_dates, &AppColors::textSecondary);
    _status->setText(event.effectiveStatusText());
    setTextColor(_status, ComicEventLook::statusColor(event.effectiveStatus()));
    // Empty parts are skipped before the join, so a lone city or venue carries no separator.
    QStringList place;
    if (!event.cityName.isEmpty())
        place << event.cityName;
    if (!event.venue.isEmpty())
        place << event.venue;
    _where->setText(place.join(QStringLiteral(" · ")));
    setTextColor(_where, &AppColors::textSecondary);
}
