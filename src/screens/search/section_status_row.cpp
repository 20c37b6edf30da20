/*
 * Switches one fixed-height row between a spinner and a message with an optional retry button. The
 * three widgets are created once, and showPending() and showFailure() only change which of them
 * are shown and which callback is kept. The constructor ends in the pending state, so a new row is
 * usable before anything is bound.
 */
#include "screens/search/section_status_row.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

constexpr int statusRowHeight = 64;

} // namespace

SectionStatusRow::SectionStatusRow(QWidget *parent)
    : QWidget(parent), _spinner(new ProgressRing(nullptr, 22, 2)), _message(new PlainLabel),
      _retry(new QPushButton(QStringLiteral("重试")))
{
    setFixedHeight(statusRowHeight);
    setFontStyle(_message, 14);
    _retry->setObjectName(QStringLiteral("sectionRetry"));
    _retry->setCursor(Qt::PointingHandCursor);
    connect(_retry, &QPushButton::clicked, this, [this] {
        if (_onRetry)
            _onRetry();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addStretch();
    row->addWidget(_spinner);
    row->addWidget(_message);
    row->addWidget(_retry);
    row->addStretch();
    followTheme(this, [this] { applyColours(); });
    showPending();
}

void SectionStatusRow::showPending()
{
    // Drops the callback of the previous failure, so that a row waiting again holds on to nothing
    // the old one captured.
    _onRetry = {};
    _spinner->show();
    _message->hide();
    _retry->hide();
}

void SectionStatusRow::showFailure(const QString &message, std::function<void()> retry)
{
    _onRetry = std::move(retry);
    _spinner->hide();
    _message->setText(message);
    _message->show();
    // Tests the member, because `retry` has been moved from by now.
    _retry->setVisible(bool(_onRetry));
}

bool SectionStatusRow::isPending() const
{
    // isHidden() follows the show() and hide() calls made on the spinner itself, so the answer is
    // right even while the row or its window is not on screen, where isVisible() would be false.
    return !_spinner->isHidden();
}

void SectionStatusRow::applyColours()
{
    _spinner->setColor(AppColors::accent());
    setTextColor(_message, &AppColors::textSecondary);
    _retry->setStyleSheet(QStringLiteral("QPushButton#sectionRetry { color: %1; background: transparent;"
                                         " border: 1px solid %1; border-radius: 14px; padding: 4px 16px;"
                                         " font-size: 13px; }")
                              .arg(AppColors::accent().name()));
}
