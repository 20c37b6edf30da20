/*
 * Holds labels to plain text, and changes a widget's font or text colour by editing a copy and
 * setting it back, so the other font and palette settings stay.
 */
#include "platform/ui/text/plain_label.h"

PlainLabel::PlainLabel(QWidget *parent) : PlainLabel(QString(), parent) {}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Set before the text, so no text is ever examined for markup.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void setFontStyle(QWidget *widget, int pixelSize, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // Input widgets such as QLineEdit draw with this role instead of WindowText.
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}
