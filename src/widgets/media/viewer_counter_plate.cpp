/*
 * Puts a label on a rounded dark plate. The layout's margins around the label decide the plate's
 * size, setCount changes the text and refits the plate, and paintEvent fills whatever rectangle
 * results, behind the label.
 */
#include "widgets/media/viewer_counter_plate.h"

#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QPainter>

ViewerCounterPlate::ViewerCounterPlate(Style style, QWidget *parent)
    : QWidget(parent), _style(style), _label(new PlainLabel(this))
{
    // Clicks and drags on the plate reach what lies below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFontStyle(_label, style.pixelSize, style.semiBold ? QFont::DemiBold : QFont::Normal);
    setTextColor(_label, Qt::white);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(style.paddingX, style.paddingY, style.paddingX, style.paddingY);
    row->addWidget(_label);
}

void ViewerCounterPlate::setCount(int current, int total)
{
    _label->setText(QString::number(current) + QStringLiteral(" / ") + QString::number(total));
    // Only the size is refitted. The position stays, so a caller that centres the plate has to
    // move it again.
    adjustSize();
}

QString ViewerCounterPlate::text() const
{
    return _label->text();
}

void ViewerCounterPlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(255 * 0.54)));
    painter.drawRoundedRect(QRectF(rect()), _style.cornerRadius, _style.cornerRadius);
}
