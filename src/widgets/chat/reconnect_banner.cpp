/*
 * Builds a centred spinner and white text on a filled strip, all in the constructor.
 */
#include "widgets/chat/reconnect_banner.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QPalette>

ReconnectBanner::ReconnectBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wsBanner"));
    // Without this a child widget would not paint its palette's Window colour, and the orange set
    // below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFFF39C12));
    setPalette(palette);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    auto *spinner = new ProgressRing(nullptr, 12, 2);
    spinner->setColor(Qt::white);
    // With its twin at the end this keeps spinner and text centred.
    row->addStretch(1);
    row->addWidget(spinner);
    auto *text = new PlainLabel(QStringLiteral("正在重新连接..."));
    setFontStyle(text, 12);
    setTextColor(text, Qt::white);
    row->addWidget(text);
    row->addStretch(1);
}
