/*
 * Checks where a turn of the wheel goes. Over a row that scrolls sideways it moves the row until
 * its end and then the page beneath; beside the centred rows of a width-capped list it still
 * scrolls the list. ChipPage and CappedList show themselves in their constructors and wait until
 * they are exposed, so that the layout and the scroll ranges are settled before a test reads them.
 * Negative turns go toward the end and positive ones toward the start.
 */
#include "platform/ui/input/wheel_scrolling.h"
#include "platform/ui/lists/callback_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "support/window_input.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using testing_support::wheelThroughWindow;

// A tall page holding, at its top, a row of city chips that scrolls only sideways.
class ChipPage : public QWidget {
public:
    ChipPage() : page(new QScrollArea), chips(new QScrollArea)
    {
        auto *chipRow = new QWidget;
        auto *chipLayout = new QHBoxLayout(chipRow);
        for (int i = 0; i < 30; ++i) {
            auto *chip = new QPushButton(QStringLiteral("城市 %1").arg(i));
            chipLayout->addWidget(chip);
            chipButtons << chip;
        }
        chips->setWidget(chipRow);
        chips->setWidgetResizable(true);
        chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // As high as the chips plus the frame above and below, so the row has nothing to scroll up
        // or down. The test asserts that range to be 0, since the sideways turn is meant for such
        // an area.
        chips->setFixedHeight(chipRow->sizeHint().height() + 2 * chips->frameWidth());

        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(chips);
        column->addStretch(1);
        content->setMinimumHeight(4000);
        page->setWidget(content);
        page->setWidgetResizable(true);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(page);
        resize(600, 500);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        QCoreApplication::processEvents();
    }

    int chipsAt() const { return chips->horizontalScrollBar()->value(); }
    int chipsEnd() const { return chips->horizontalScrollBar()->maximum(); }
    int pageAt() const { return page->verticalScrollBar()->value(); }

    QScrollArea *page;
    QScrollArea *chips;
    QList<QPushButton *> chipButtons;
};

TEST(WheelScrollingTest, TheWheelOverAChipRowMovesItSidewaysThenThePageTakesTheTurn)
{
    ChipPage window;
    ASSERT_GT(window.chipsEnd(), 0);
    ASSERT_EQ(window.chips->verticalScrollBar()->maximum(), 0);
    QWidget *firstChip = window.chipButtons.first();

    // Sent over a button, not over the bare viewport, so the turn has to reach the row from a
    // child inside it.
    wheelThroughWindow(firstChip, -1); // toward the end: the chips move left, the page stays
    const int afterOne = window.chipsAt();
    EXPECT_GT(afterOne, 0);
    EXPECT_EQ(window.pageAt(), 0);

    wheelThroughWindow(window.chips->viewport(), 1); // back toward the start
    EXPECT_EQ(window.chipsAt(), 0);
    EXPECT_EQ(window.pageAt(), 0);

    // The limit of 200 turns ends the loop if the row stops short of its end; the ASSERT after it
    // then fails instead of the test hanging.
    int turns = 0;
    while (window.chipsAt() < window.chipsEnd() && turns++ < 200)
        wheelThroughWindow(window.chips->viewport(), -1);
    ASSERT_EQ(window.chipsAt(), window.chipsEnd());
    EXPECT_EQ(window.pageAt(), 0);

    wheelThroughWindow(window.chips->viewport(), -1); // at the row's end the page beneath scrolls
    EXPECT_GT(window.pageAt(), 0);
    EXPECT_EQ(window.chipsAt(), window.chipsEnd());

    // The point lies 20 pixels in from the left and up from the bottom of the viewport, well below
    // the chip row. One turn back undoes the one turn down, so the page returns to 0.
    wheelThroughWindow(window.page->viewport(), 1, QPoint(20, window.page->viewport()->height() - 20));
    EXPECT_EQ(window.pageAt(), 0) << "a page that scrolls up and down keeps its own wheel";
}

// A list capped at 300 px in a window more than twice as wide.
class CappedList : public QWidget {
public:
    // The three callbacks give the number of rows, make an empty label and fill it for an index.
    // At 50 pixels a row the 100 rows need 5000, far more than the window's 500, so there is
    // something to scroll.
    CappedList()
        : rows([] { return 100; }, [] { return new QLabel; },
               [](QWidget *row, int index) {
        // The cast holds because the callback before this one makes nothing but QLabels.
        auto *label = static_cast<QLabel *>(row);
        label->setText(QString::number(index));
        label->setFixedHeight(50);
          }),
    list(new LazyListView)
    {
        list->setAdapter(&rows);
        list->setMaxContentWidth(cap);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(list);
        resize(760, 500);
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        QCoreApplication::processEvents();
    }

    static constexpr int cap = 300;
    CallbackListAdapter rows;
    LazyListView *list;
};

TEST(WheelScrollingTest, ACappedListCentresItsRowsAndTheWheelBesideThemScrollsIt)
{
    CappedList window;
    LazyListView *list = window.list;
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    QWidget *first = list->rowWidget(0);
    ASSERT_NE(first, nullptr);
    const QRect row(first->mapTo(list, QPoint(0, 0)), first->size());
    const int leftGap = row.left() - list->frameWidth();
    // QRect::right() is the last pixel inside the row, left + width - 1, so the gap starts one
    // further on.
    const int rightGap = list->verticalScrollBar()->mapTo(list, QPoint(0, 0)).x() - (row.right() + 1);
    EXPECT_EQ(row.width(), CappedList::cap);
    EXPECT_GT(leftGap, 100);
    // An odd number of spare pixels cannot be split evenly: 401 would give 200 and 201, hence the
    // tolerance of 1.
    EXPECT_LE(qAbs(leftGap - rightGap), 1) << leftGap << " left, " << rightGap << " right";

    window.resize(280, 500); // narrower than the cap: the rows take the whole width
    QCoreApplication::processEvents();
    EXPECT_EQ(first->width(), list->viewport()->width());
    EXPECT_EQ(list->viewport()->x(), list->frameWidth());
    window.resize(760, 500);
    QCoreApplication::processEvents();
    // The row is asked for again after the resize, and has to be back at its capped width and its
    // earlier x.
    EXPECT_EQ(list->rowWidget(0)->width(), CappedList::cap);
    EXPECT_EQ(list->rowWidget(0)->mapTo(list, QPoint(0, 0)).x(), row.left());

    const int middle = list->height() / 2;
    // Halfway into the left gap, so the pointer is over no row; the second turn does the same in
    // the right gap.
    wheelThroughWindow(list, -2, QPoint(list->frameWidth() + leftGap / 2, middle));
    const qint64 afterLeft = list->scrollOffset();
    EXPECT_GT(afterLeft, 0);
    wheelThroughWindow(list, -2, QPoint(row.right() + rightGap / 2, middle));
    EXPECT_GT(list->scrollOffset(), afterLeft);
    // Two turns and two turns down are undone by four up, which brings the list back to its start.
    wheelThroughWindow(list, 4, QPoint(list->frameWidth() + leftGap / 2, middle));
    EXPECT_EQ(list->scrollOffset(), 0);
}

} // namespace
