#include "app/offline_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

const QString OfflineBanner::text = QStringLiteral("当前无网络连接");

OfflineBanner::OfflineBanner(QWidget *parent) : QWidget(parent)
{
    hide();
}

void OfflineBanner::setOnline(bool online)
{
    if (!online && !layout())
        build();
    setVisible(!online);
}

// Built the first time the machine is offline: most runs never show the banner,
// and the first window does not wait for its text.
void OfflineBanner::build()
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(0xFFE74C3C));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    auto *icon = new QLabel(QStringLiteral("⚠"), this);
    auto *label = new QLabel(text, this);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    icon->setFont(font);
    row->addStretch(1);
    row->addWidget(icon);
    row->addWidget(label);
    row->addStretch(1);
}
