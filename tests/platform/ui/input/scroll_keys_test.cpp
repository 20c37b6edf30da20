#include "platform/ui/input/scroll_keys.h"
#include "platform/ui/lists/callback_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A wheel turn of `notches` (positive: towards the end) at a point of the
// window, delivered as the window system delivers it: to the widget under
// the pointer first, then on to its parents while nobody takes it.
void turnWheel(QWidget *window, QPoint at, int notches)
{
    const QPoint global = window->mapToGlobal(at);
    QWidget *under = QApplication::widgetAt(global);
    ASSERT_NE(under, nullptr);
    QWheelEvent wheel(under->mapFromGlobal(QPointF(global)), QPointF(global), {}, QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(under, &wheel);
}

QScrollArea *tallArea(int contentHeight, QWidget *top)
{
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(top);
    column->addStretch(1);
    content->setMinimumHeight(contentHeight);
    area->setWidget(content);
    area->setWidgetResizable(true);
    return area;
}

// A navigation column holding a focused entry at the left and, at the right,
// the content: a row of chips that scrolls only sideways above a tall page.
class ScrollWindow : public QWidget {
public:
    ScrollWindow() : entry(new QPushButton(QStringLiteral("设置"))), chips(new QScrollArea), field(new QLineEdit)
    {
        auto *chipRow = new QWidget;
        auto *chipLayout = new QHBoxLayout(chipRow);
        for (int i = 0; i < 30; ++i)
            chipLayout->addWidget(new QPushButton(QStringLiteral("城市 %1").arg(i)));
        chips->setWidget(chipRow);
        chips->setFixedHeight(60);
        chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *top = new QWidget;
        auto *topLayout = new QVBoxLayout(top);
        topLayout->addWidget(field);
        topLayout->addWidget(chips);
        navigation = tallArea(1500, entry);
        navigation->setFixedWidth(200);
        content = tallArea(5000, top);
        auto *row = new QHBoxLayout(this);
        row->addWidget(navigation);
        row->addWidget(content, 1);
        resize(780, 560);
        show();
        activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
        entry->setFocus();
    }

    int contentAt() const { return content->verticalScrollBar()->value(); }
    int navigationAt() const { return navigation->verticalScrollBar()->value(); }

    QPushButton *entry;
    QScrollArea *chips;
    QLineEdit *field;
    QScrollArea *navigation = nullptr;
    QScrollArea *content = nullptr;
};

TEST(ScrollKeysTest, PageAndEndKeysMoveTheContentUnderThePointerNotTheFocusedColumn)
{
    ScrollWindow window;
    QTest::mouseMove(&window, QPoint(600, 400));
    const int page = window.content->verticalScrollBar()->pageStep();
    const int end = window.content->verticalScrollBar()->maximum();
    ASSERT_GT(end, 2 * page);
    struct Step {
        Qt::Key key;
        int expected;
    };
    for (const Step &step : {Step{Qt::Key_PageDown, page}, Step{Qt::Key_PageDown, 2 * page}, Step{Qt::Key_PageUp, page},
                             Step{Qt::Key_End, end}, Step{Qt::Key_Home, 0}}) {
        QTest::keyClick(window.windowHandle(), step.key);
        EXPECT_EQ(window.contentAt(), step.expected) << step.key;
        EXPECT_EQ(window.navigationAt(), 0);
        EXPECT_TRUE(window.entry->hasFocus());
    }

    QTest::mouseMove(&window, QPoint(100, 400)); // over the column: now it moves
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    EXPECT_EQ(window.navigationAt(), window.navigation->verticalScrollBar()->maximum());
    EXPECT_EQ(window.contentAt(), 0);
}

TEST(ScrollKeysTest, ATextFieldKeepsItsKeys)
{
    ScrollWindow window;
    QTest::mouseMove(&window, QPoint(600, 400));
    window.field->setFocus();
    QTest::keyClicks(window.field, QStringLiteral("sh"));
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    QTest::keyClick(window.windowHandle(), Qt::Key_Home);
    EXPECT_EQ(window.field->cursorPosition(), 0);
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    EXPECT_EQ(window.field->cursorPosition(), 2);
    EXPECT_EQ(window.contentAt(), 0);
}

TEST(ScrollKeysTest, AWheelTurnOverTheChipRowMovesItSideways)
{
    ScrollWindow window;
    const QPoint overChips = window.chips->mapTo(&window, QPoint(30, 30));
    const auto turn = [&](int notches) { turnWheel(&window, overChips, notches); };
    turn(1);
    const int moved = window.chips->horizontalScrollBar()->value();
    EXPECT_GT(moved, 0);
    EXPECT_EQ(window.contentAt(), 0);

    turn(1000); // past its end, the page beneath takes the rest
    EXPECT_EQ(window.chips->horizontalScrollBar()->value(), window.chips->horizontalScrollBar()->maximum());
    turn(1);
    EXPECT_GT(window.contentAt(), 0);
}

TEST(ScrollKeysTest, ACappedListCentresItsRowsAndScrollsByTheWheelBesideThem)
{
    CallbackListAdapter rows([] { return 100; }, [] { return new QLabel; },
                             [](QWidget *row, int index) {
        auto *label = static_cast<QLabel *>(row);
        label->setText(QString::number(index));
        label->setFixedHeight(50);
    });
    QWidget window;
    auto *list = new LazyListView(&window);
    list->setAdapter(&rows);
    list->setMaxContentWidth(300);
    (new QVBoxLayout(&window))->addWidget(list);
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    QWidget *first = list->rowWidget(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 300);
    const int rowStart = first->mapTo(list, QPoint(0, 0)).x();
    const int leftGap = rowStart - list->frameWidth();
    const int rightGap = list->verticalScrollBar()->mapTo(list, QPoint(0, 0)).x() - (rowStart + 300);
    EXPECT_GT(leftGap, 100);
    EXPECT_LE(qAbs(leftGap - rightGap), 1);

    turnWheel(&window, list->mapTo(&window, QPoint(list->frameWidth() + leftGap / 2, 250)), 2); // beside the rows
    EXPECT_GT(list->scrollOffset(), 0);
}

} // namespace
