/*
 * Checks that the paging keys, Home and End scroll the area under the pointer even while the focus
 * sits in another one, and that a text field with the focus keeps Home and End for its cursor.
 * ScrollWindow puts two tall areas side by side, with a sideways row inside the right one that
 * must not be taken for the target. The tests place the pointer, send keys to the window and read
 * the scroll bars.
 */
#include "platform/ui/input/scroll_keys.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds an area that scrolls up and down: the content follows the viewport's size but never gets
// lower than contentHeight, and the rest of that height is the scroll range. The stretch keeps
// `top` at the upper edge. The area has no parent yet, so the caller has to put it into a layout.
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
        // Set after the buttons are in, because setWidget() sizes a row that is not resizable from
        // its size hint at that moment.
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
    // Two pages must fit before the end, or the second PageDown would stop at the maximum and miss
    // 2 * page.
    ASSERT_GT(end, 2 * page);
    struct Step {
        Qt::Key key;
        int expected;
    };
    // The steps build on one another: from 0 to one page, two pages, back to one, to the end, and
    // to 0 again, which is where the check after the loop expects the content to be.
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
    // Typing "sh" leaves the cursor at 2, so this End changes nothing, Home takes it to 0 and the
    // last End back to 2. The pointer is over the content meanwhile, which must stay at 0.
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    QTest::keyClick(window.windowHandle(), Qt::Key_Home);
    EXPECT_EQ(window.field->cursorPosition(), 0);
    QTest::keyClick(window.windowHandle(), Qt::Key_End);
    EXPECT_EQ(window.field->cursorPosition(), 2);
    EXPECT_EQ(window.contentAt(), 0);
}

} // namespace
