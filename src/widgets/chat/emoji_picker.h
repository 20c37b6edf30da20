#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QGridLayout;
class QScrollArea;

// The emoji panel: one equal-width tab per category of the emoji table (the
// first selected when it opens), a divider, and the selected category's
// entries in a grid of eight columns. A tap on an entry reports it whole.
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPicker(QWidget *parent = nullptr);

    int selectedCategory() const { return _selected; }
    void selectCategory(int index);
    QList<QAbstractButton *> tabs() const { return _tabs; }
    // The entries of the selected category, in grid order.
    QList<QAbstractButton *> cells() const { return _cells; }

Q_SIGNALS:
    void emojiChosen(const QString &emoji);

private:
    void fillGrid();

    int _selected = 0;
    QList<QAbstractButton *> _tabs;
    QList<QAbstractButton *> _cells;
    QGridLayout *_grid;
    QScrollArea *_scroll;
};
