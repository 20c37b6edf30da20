#pragma once

#include <QLabel>

// A label that never interprets its text: names, posts, messages and anything
// else a server or another user wrote are shown exactly as typed. (A plain
// QLabel guesses rich text and would render markup a stranger typed.)
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

// Font size in logical pixels and weight, as the screens give them.
void setFontStyle(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
// Text colour of a label or any widget drawing text with WindowText.
void setTextColor(QWidget *widget, const QColor &color);
