#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One tab of the emoji panels: the emoji shown on the tab and its entries in
// order. An entry is inserted whole, even when it is a sequence of several
// code points (a joined figure, a keycap, a flag).
struct EmojiCategory {
    QString tab;
    QStringList entries;
};

// The one fixed emoji table that every emoji panel shows: six categories.
class EmojiTable {
public:
    EmojiTable() = delete;

    static const QList<EmojiCategory> &categories();
};
