#pragma once

#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_segment.h"
#include "widgets/post/rich_text_content.h"

#include <QLabel>
#include <QStringList>

namespace testing_support {

// What a quote thread shows, top to bottom: each row's author and text, then
// the notice's text when the thread ends in one.
inline QStringList quoteThreadLook(const QuoteThreadCard *card)
{
    QStringList look;
    for (QuoteThreadSegment *segment : card->segments()) {
        if (!segment->isVisibleTo(card))
            continue;
        look.append(segment->authorLine()->shownName());
        if (segment->text() && segment->text()->isVisibleTo(card))
            look.append(segment->text()->shownText());
    }
    if (QWidget *notice = card->unavailableSegment(); notice && notice->isVisibleTo(card))
        for (QLabel *label : notice->findChildren<QLabel *>())
            look.append(label->text());
    return look;
}

} // namespace testing_support
