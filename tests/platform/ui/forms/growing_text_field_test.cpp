/*
 * Types into a GrowingTextField in a real window and checks that its box follows the wrapped text,
 * stops at its limit and then scrolls. Both ways of setting a limit go through the same steps:
 * grow, overflow, clear, then rewrap in a narrower window. Heights are read only after settleField
 * has let pending layout work finish.
 */
#include "platform/ui/forms/growing_text_field.h"
#include "support/window_input.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::typeThroughWindow;

// Runs several rounds because handling one layout event can post another, so a single pass could
// leave an outdated height.
void settleField()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void typeIntoField(QWidget &window, const QString &text)
{
    typeThroughWindow(&window, text);
    settleField();
}

TEST(GrowingTextFieldTest, GrowsWithWrappedLinesUpToItsLimitThenScrolls)
{
    struct Case {
        const char *name;
        std::function<void(GrowingTextField &)> limit;
        // The box height expected once the text is far past the limit.
        std::function<int(const GrowingTextField &)> fullHeight;
    };
    for (const Case &c : {Case{"a limit in pixels", [](GrowingTextField &f) { f.setMaxBoxHeight(120); },
                               [](const GrowingTextField &) { return 120; }},
                          Case{"a limit in lines", [](GrowingTextField &f) { f.setMaxLines(4); },
                               [](const GrowingTextField &f) { return f.boxHeightForLines(4); }}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new GrowingTextField;
        // Border and padding add 10 pixels to the height, 1 + 4 above and below, so a box sized
        // for the text alone would cut lines off.
        field->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #ccc; padding: 4px 10px; }"));
        c.limit(*field);
        column->addWidget(field);
        // The stretch takes the spare height of the window, so the field's height is its own
        // choice.
        column->addStretch(1);
        window.resize(300, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        settleField();
        const int oneLine = field->height();

        // One long paragraph, typed without a break: it wraps, and every line stays in view.
        int lastHeight = oneLine;
        bool grew = false;
        for (int word = 0; word < 30; ++word) {
            typeIntoField(window, QStringLiteral("word "));
            EXPECT_GE(field->height(), lastHeight);
            grew = grew || field->height() > lastHeight;
            lastHeight = field->height();
            // Stops one line short of the four-line limit, since scrolling is allowed once the
            // limit is reached.
            if (field->visualLineCount() <= 3) {
                EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "a wrapped line is cut off at " << word;
            }
        }
        // The check in the loop would also pass for a box that never changed its height.
        EXPECT_TRUE(grew);
        EXPECT_GT(field->visualLineCount(), 1);

        // Far past the limit the box stops growing and the text scrolls.
        for (int word = 0; word < 80; ++word)
            typeIntoField(window, QStringLiteral("more "));
        EXPECT_EQ(field->height(), c.fullHeight(*field));
        EXPECT_GT(field->verticalScrollBar()->maximum(), 0);

        // Narrowing the window wraps the same text into more lines, all of them in view; clearing
        // brings the box back to one line.
        field->clear();
        settleField();
        EXPECT_EQ(field->height(), oneLine);
        window.resize(600, 400);
        settleField();
        // The cap of 200 makes a field that never wraps fail at the check below instead of looping
        // forever.
        for (int word = 0; word < 200 && field->visualLineCount() < 2; ++word)
            typeIntoField(window, QStringLiteral("a b "));
        ASSERT_EQ(field->visualLineCount(), 2);
        const int wide = field->height();
        // Close to the narrowest width the field accepts, so two lines at 600 pixels must break
        // into more.
        window.resize(field->minimumSizeHint().width() + 20, 400);
        settleField();
        EXPECT_GT(field->visualLineCount(), 2);
        EXPECT_GT(field->height(), wide) << "the same text wraps into more lines when narrower";
        // The box has grown enough for the extra lines, so nothing is left to scroll.
        EXPECT_EQ(field->verticalScrollBar()->maximum(), 0);
    }
}

} // namespace
