/*
 * Builds one tab per table category once, in the constructor, and a fresh page of cells for each
 * selection. A tab click goes through selectCategory(), which clamps the index, moves the
 * underline and has fillGrid() replace the page in the scroll area. A cell click leaves the
 * selection alone and emits its emoji. The tab order is the table order, so one index serves both.
 */
#include "widgets/chat/emoji_picker.h"

#include "config/theme_palette.h"
#include "widgets/chat/emoji_table.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int columns = 8;
constexpr int cellGap = 4;
constexpr int tabHeight = 44;
constexpr int tabEmojiPixels = 20;
constexpr int cellEmojiPixels = 22;
constexpr double cellAspect = 1.2; // width over height

// A flat button that draws only its emoji, centred, with an optional
// underline in the accent colour (the selected tab).
class EmojiButton : public QAbstractButton {
public:
    EmojiButton(const QString &emoji, int pixelSize, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(emoji);
        QFont emojiFont = font();
        emojiFont.setPixelSize(pixelSize);
        setFont(emojiFont);
        setCursor(Qt::PointingHandCursor);
        // Clicking a tab or a cell leaves the keyboard focus where it was, for instance in a text
        // field.
        setFocusPolicy(Qt::NoFocus);
    }

    void setUnderlined(bool underlined)
    {
        _underlined = underlined;
        update();
    }

    QSize sizeHint() const override { return {fontMetrics().height() * 2, fontMetrics().height() + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (isDown())
            painter.fillRect(rect(), AppColors::selectionHighlight());
        painter.setPen(AppColors::textPrimary());
        painter.drawText(rect(), Qt::AlignCenter, text());
        // Painted last, so the line stays visible over the pressed background.
        if (_underlined)
            painter.fillRect(QRect(0, height() - 2, width(), 2), AppColors::accent());
    }

private:
    bool _underlined = false;
};

} // namespace

EmojiPicker::EmojiPicker(QWidget *parent) : QWidget(parent), _grid(nullptr), _scroll(new QScrollArea)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    const QList<EmojiCategory> &table = EmojiTable::categories();
    for (int i = 0; i < table.size(); ++i) {
        auto *tab = new EmojiButton(table.at(i).tab, tabEmojiPixels);
        tab->setFixedHeight(tabHeight);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The index is captured by value, so each tab keeps its own category after the loop has
        // moved on.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { selectCategory(i); });
        tabRow->addWidget(tab, 1);
        _tabs.append(tab);
    }
    column->addLayout(tabRow);

    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppColors::borderDivider().name()));
    column->addWidget(divider);

    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false); // the sheet's own surface shows through
    column->addWidget(_scroll, 1);
    // Comes last because it needs the finished tab list for the clamp and the underline, and the
    // scroll area for the page.
    selectCategory(0);
}

void EmojiPicker::selectCategory(int index)
{
    // With six tabs, 9 becomes 5 and -1 becomes 0. There must be at least one tab, or the upper
    // bound falls below the lower one.
    _selected = qBound(0, index, int(_tabs.size()) - 1);
    // The cast holds because the constructor puts nothing but EmojiButton objects into this list.
    for (int i = 0; i < _tabs.size(); ++i)
        static_cast<EmojiButton *>(_tabs.at(i))->setUnderlined(i == _selected);
    fillGrid();
}

void EmojiPicker::fillGrid()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    _grid = new QGridLayout(page);
    _grid->setContentsMargins(8, 8, 8, 8);
    _grid->setSpacing(cellGap);
    // Drops the pointers to the old page's buttons, which are destroyed with that page at the end
    // of this method; pointers a caller took from cells() earlier dangle from then on.
    _cells.clear();
    const QStringList &entries = EmojiTable::categories().at(_selected).entries;
    // 22 pixels times 1.6 rounds to a height of 35, and the aspect of 1.2 makes the least width
    // 42.
    const int cellHeight = qRound(cellEmojiPixels * 1.6);
    for (int i = 0; i < entries.size(); ++i) {
        auto *cell = new EmojiButton(entries.at(i), cellEmojiPixels);
        cell->setMinimumSize(qRound(cellHeight * cellAspect), cellHeight);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QString emoji = entries.at(i);
        connect(cell, &QAbstractButton::clicked, this, [this, emoji] { Q_EMIT emojiChosen(emoji); });
        // Entry 10 goes to row 1, column 2.
        _grid->addWidget(cell, i / columns, i % columns);
        _cells.append(cell);
    }
    // The stretch goes to the empty row after the last one, so spare height gathers below the
    // entries instead of spreading them apart. With 50 entries the rows are 0 to 6 and row 7 takes
    // it.
    _grid->setRowStretch(int((entries.size() + columns - 1) / columns), 1);
    _scroll->setWidget(page); // deletes the previous page
}
