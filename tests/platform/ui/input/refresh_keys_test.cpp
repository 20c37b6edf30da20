/*
 * Checks that F5 and Ctrl+R refresh one area of a window that has two, picked by the pointer
 * first, then by the focus, then by size. The column gets its action through RefreshKeys and the
 * list through its own refresh handler; both just count, so a test sees which area was picked and
 * that the other was left alone. The window must be active before keys are sent, which its
 * constructor waits for.
 */
#include "platform/ui/input/refresh_keys.h"
#include "platform/ui/lists/lazy_list_view.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A narrow column with a search field at the left (refreshable, like a
// conversation list) and a wide list at the right, as in the wide layout.
class RefreshWindow : public QWidget {
public:
    // Members are initialised in the order they are declared, so column has to stay declared
    // before field, which takes it as its parent.
    RefreshWindow() : column(new QWidget), field(new QLineEdit(column)), list(new LazyListView)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->addWidget(field);
        columnLayout->addStretch(1);
        // The column takes 200 of the window's 700 pixels and the list the other 500, which makes
        // the list the largest area.
        column->setFixedWidth(200);
        row->addWidget(column);
        row->addWidget(list, 1);
        RefreshKeys::setRefreshAction(column, [this] { ++columnRefreshes; });
        list->setRefreshHandler([this]() -> QCoro::Task<> {
            ++listRefreshes;
            co_return;
        });
        resize(700, 450);
        show();
        activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }

    QWidget *column;
    QLineEdit *field;
    LazyListView *list;
    int columnRefreshes = 0;
    int listRefreshes = 0;
};

TEST(RefreshKeysTest, TheKeysRefreshTheAreaUnderThePointerElseTheFocusedOneElseTheLargest)
{
    enum class Pointer { OverList, OverColumn, Outside };
    struct Case {
        const char *name;
        Pointer pointer;
        bool focusInField;
        int columnRefreshes;
        int listRefreshes;
    };
    const Case cases[] = {
        {"pointer over the list, focus in the column's field", Pointer::OverList, true, 0, 1},
        {"pointer over the column, nothing focused", Pointer::OverColumn, false, 1, 0},
        {"pointer outside, focus in the column's field", Pointer::Outside, true, 1, 0},
        {"pointer outside, nothing focused", Pointer::Outside, false, 0, 1},
    };
    for (const Case &c : cases)
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_F5, Qt::NoModifier}, {Qt::Key_R, Qt::ControlModifier}}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_F5 ? " / F5" : " / Ctrl+R"));
            RefreshWindow window;
            // Activating a window can give its first field the focus, so the cases without focus
            // take it away explicitly.
            if (c.focusInField)
                window.field->setFocus();
            else
                window.field->clearFocus();
            // With the column ending at x = 200 in a 700 by 450 window, (500, 300) lies over the
            // list, (100, 300) over the column below its field, and (760, 560) past both far
            // edges.
            const QPoint at = c.pointer == Pointer::OverList     ? QPoint(500, 300)
                              : c.pointer == Pointer::OverColumn ? QPoint(100, 300)
                                                                 : QPoint(760, 560);
            QTest::mouseMove(&window, at);
            QTest::keyClick(window.windowHandle(), key, modifiers);
            QCoreApplication::processEvents();
            EXPECT_EQ(window.columnRefreshes, c.columnRefreshes);
            EXPECT_EQ(window.listRefreshes, c.listRefreshes);
        }
}

TEST(RefreshKeysTest, OtherKeysAndAHiddenAreaRefreshNothing)
{
    RefreshWindow window;
    QTest::mouseMove(&window, QPoint(500, 300));
    QTest::keyClick(window.windowHandle(), Qt::Key_R); // typing "r"
    QTest::keyClick(window.windowHandle(), Qt::Key_F5, Qt::ShiftModifier);
    // With both areas hidden, neither the pointer nor the fallback to the largest may pick one,
    // although this same F5 refreshes when they are visible.
    window.list->hide();
    window.column->hide();
    QTest::keyClick(window.windowHandle(), Qt::Key_F5);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.columnRefreshes, 0);
    EXPECT_EQ(window.listRefreshes, 0);
}

} // namespace
