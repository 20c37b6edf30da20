/*
 * Checks that one list of actions appears as a popup menu after a right-click in a wide window,
 * and as a bottom sheet in a narrow window or without a right-click. `MenuWindow` binds
 * right-clicks on its row to `openActions`, which awaits the same `show` call in each case and
 * appends the outcome to `answers`. The tests then probe `openMenu` and `sheet` to see which form
 * came up.
 */
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/sheets/plindor_bottom_sheet.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

const QList<PlindorSheetOption<QString>> messageMenu{
    {QStringLiteral("assets/icons/content_copy.svg"), QStringLiteral("复制文字"), QStringLiteral("copy")},
    {QStringLiteral("assets/icons/format_quote.svg"), QStringLiteral("引用回复"), QStringLiteral("quote")},
    {QStringLiteral("assets/icons/undo.svg"), QStringLiteral("撤回"), QStringLiteral("recall"), true},
};

// A window with one row whose actions open the menu sheet, as a message
// bubble's long press does; the row answers right-clicks through the binding.
class MenuWindow : public QWidget {
public:
    explicit MenuWindow(QSize size) : row(new QLabel(QStringLiteral("一条消息"), this))
    {
        row->setMinimumHeight(80);
        auto *column = new QVBoxLayout(this);
        column->addWidget(row);
        column->addStretch(1);
        PointerMenus::bind(row, [this] { openActions(); });
        resize(size);
        show();
        activateWindow();
        // ASSERT macros cannot be used in a constructor, so a window that fails to become active
        // is recorded and the test carries on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }

    void openActions()
    {
        [](MenuWindow *self) -> QCoro::Task<> {
            // The window may be destroyed while the coroutine is suspended; the QPointer then
            // turns null and the answer is dropped.
            QPointer<MenuWindow> guard(self);
            auto choosing = PlindorBottomSheet::show<QString>(self->row, messageMenu);
            const std::optional<QString> chosen = co_await std::move(choosing);
            if (guard)
                guard->answers.append(chosen.value_or(QStringLiteral("<none>")));
        }(this);
    }

    BottomSheet *sheet() const
    {
        for (BottomSheet *open : findChildren<BottomSheet *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }

    QLabel *row;
    // Gets one entry per finished `openActions` call, so tests can tell from its size that a
    // choice has been made.
    QStringList answers;
};

QMenu *openMenu()
{
    // Null both when no popup is open and when the open one is not a QMenu.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QStringList labelsOf(const QMenu *menu)
{
    QStringList labels;
    for (const QAction *action : menu->actions())
        labels << action->text();
    return labels;
}

TEST(PointerMenuTest, ARightClickInAWideWindowOpensTheActionsAtThePointer)
{
    MenuWindow window(QSize(760, 460));
    // The offset from the centre tells a menu placed at the pointer from one placed at the middle
    // of the row.
    const QPoint click = window.row->geometry().center() + QPoint(40, 5);
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, click);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    QMenu *menu = openMenu();
    EXPECT_EQ(menu->pos(), window.mapToGlobal(click));
    EXPECT_EQ(labelsOf(menu), (QStringList{"复制文字", "引用回复", "撤回"}));
    EXPECT_EQ(window.sheet(), nullptr);

    // The second entry, chosen from the keyboard.
    QTest::keyClick(menu, Qt::Key_Down);
    // The first Down lands on the first entry, this one on the second, whose value is "quote".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !window.answers.isEmpty(); }));
    EXPECT_EQ(window.answers, QStringList{"quote"});

    // Closed without a choice, it answers nothing.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, click);
    ASSERT_TRUE(waitUntil([] { return openMenu() != nullptr; }));
    openMenu()->close();
    // The answer from the first menu is still in the list, so a size of two marks this one.
    ASSERT_TRUE(waitUntil([&] { return window.answers.size() == 2; }));
    EXPECT_EQ(window.answers.last(), QStringLiteral("<none>"));
}

TEST(PointerMenuTest, ANarrowWindowAndTheLongPressKeepTheSheet)
{
    {
        SCOPED_TRACE("right-click in a narrow window");
        MenuWindow window(QSize(300, 500));
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, window.row->geometry().center());
        // Nothing is waited for here: the sheet has to be visible by the time the click returns.
        EXPECT_NE(window.sheet(), nullptr);
        EXPECT_EQ(openMenu(), nullptr);
    }
    {
        SCOPED_TRACE("actions opened without a right-click, after one elsewhere was answered by nothing");
        MenuWindow window(QSize(760, 460));
        // The stretch keeps the row at the top, so y = 400 in a window 460 high lies below it and
        // its binding is not reached.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(500, 400)); // on no row
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(500, 400));
        window.openActions(); // the long press
        EXPECT_NE(window.sheet(), nullptr);
        EXPECT_EQ(openMenu(), nullptr);
    }
}

} // namespace
