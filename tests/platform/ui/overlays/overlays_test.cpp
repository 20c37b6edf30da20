/*
 * Opens dialogs, sheets, menus and a progress barrier over a shown window, acts on them as a user
 * would and checks what the awaiting caller receives. The usual path is to start the asking
 * coroutine and keep its task, find the overlay that is now open, press, drag or hide it, and then
 * await the task. Between rounds on the same window, deferred deletions are flushed so that a
 * closed overlay is not found again. One test deletes the parent page instead and expects each
 * asker to end with its dismissed answer.
 */
#include "platform/async/task_helpers.h"
#include "platform/ui/input/enter_presses_buttons.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/choice_dialog.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/popup_menu.h"
#include "platform/ui/overlays/progress_barrier.h"
#include "platform/ui/overlays/text_input_dialog.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest()
    {
        window.resize(400, 800);
        window.show();
    }

    template<typename T>
    T *only() const
    {
        // Returns null both for no match and for several, so an overlay left over from an earlier
        // round shows up as a failure.
        const auto found = window.findChildren<T *>();
        return found.size() == 1 ? found.first() : nullptr;
    }

    QWidget window;
};

TEST_F(OverlayTest, ConfirmDialogAnswersWhichButtonWasPressed)
{
    for (const bool confirm : {true, false}) {
        // The dialog is already open when ask() returns, while the task stays unfinished. That gap
        // is where the test presses a button.
        QCoro::Task<bool> answer =
            ConfirmDialog::ask(&window, {QStringLiteral("删除帖子"), QStringLiteral("确定要删除吗？"),
                                         QStringLiteral("删除"), QStringLiteral("取消"), true});
        ConfirmDialog *dialog = only<ConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isModal());
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(testing_support::await(std::move(answer)), confirm);
        // The closed dialog has to be gone before the next round, because only() would return null
        // if it found two.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Enter in a dialog just opened presses its default button: confirm for a
// harmless question, cancel where confirming deletes or ends something.
TEST_F(OverlayTest, EnterInAConfirmDialogCancelsWhatCannotBeUndone)
{
    EnterPressesButtons::install();
    // Keyboard focus is given within the active window, so the test waits for this window and
    // later for the dialog before it looks at focus.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const bool destructive : {true, false}) {
        SCOPED_TRACE(destructive ? "destructive" : "harmless");
        QCoro::Task<bool> answer =
            ConfirmDialog::ask(&window, {QStringLiteral("删除帖子"), QStringLiteral("确定要删除吗？"),
                                         QStringLiteral("删除"), QStringLiteral("取消"), destructive});
        ConfirmDialog *dialog = only<ConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // The safe choice is the expected default: cancel when the question is destructive,
        // confirm otherwise.
        QPushButton *expected = destructive ? dialog->cancelButton() : dialog->confirmButton();
        EXPECT_TRUE(expected->isDefault());
        // Lets events still pending after activation run before the focus is read.
        QCoreApplication::processEvents();
        // Serves only the failure message, which then tells which button had the focus instead.
        const auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        EXPECT_TRUE(expected->hasFocus()) << (focused ? focused->text().toStdString() : "no button has the focus");
        // The key is aimed at the dialog and not at a button, so the dialog's own state decides
        // which button it presses.
        testing_support::keyThroughWindow(dialog, Qt::Key_Return);
        // Cancelling answers false, so the destructive question gives false and the harmless one
        // true.
        EXPECT_EQ(testing_support::await(std::move(answer)), !destructive);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OverlayTest, TextInputNeedsTextAndAnswersNothingWhenCancelled)
{
    // The third text is the initial one, empty here, and the last value limits the length to 10
    // characters.
    TextInputOptions options{QStringLiteral("修改名称"), QStringLiteral("输入名称"), QString(),
                             QStringLiteral("保存"),     QStringLiteral("取消"),     10};
    QCoro::Task<std::optional<QString>> answer = TextInputDialog::ask(&window, options);
    TextInputDialog *dialog = only<TextInputDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    QTest::keyClicks(dialog->field(), QStringLiteral("   "));
    // Three spaces do not count as text, so the button stays disabled.
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    // Spaces left in the field would take up three of the ten places.
    dialog->field()->clear();
    // insert() respects the length limit: of these 11 characters the last one is dropped.
    dialog->field()->insert(QStringLiteral("卡沃的朋友们一起来玩吧"));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("卡沃的朋友们一起来玩")); // cut at 10
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(testing_support::await(std::move(answer)), QStringLiteral("卡沃的朋友们一起来玩"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    answer = TextInputDialog::ask(&window, options);
    QTest::keyClicks(only<TextInputDialog>()->field(), QStringLiteral("x"));
    // Rejecting discards the "x" already typed. The answer is nullopt, which stays distinct from
    // an empty text.
    only<TextInputDialog>()->reject();
    EXPECT_EQ(testing_support::await(std::move(answer)), std::nullopt);
}

TEST_F(OverlayTest, BottomSheetContentClosesItWithAResult)
{
    auto *content = new QWidget;
    auto *accept = new QPushButton(QStringLiteral("接受全部"), content);
    (new QVBoxLayout(content))->addWidget(accept);
    // Content does not need a pointer to its sheet: it looks the sheet up from one of its own
    // widgets and passes the result to dismiss().
    QObject::connect(accept, &QPushButton::clicked, accept, [accept] { BottomSheet::of(accept)->dismiss(true); });

    // This option stops the user from closing the sheet by a click outside or by Escape; the
    // content's own dismiss() still works.
    QCoro::Task<QVariant> result = BottomSheet::open(&window, content, {.dismissible = false});
    BottomSheet *sheet = only<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    // The sheet itself spans the whole window and only its panel sits at the bottom, which is why
    // clicks on the dimmed part reach the sheet.
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_EQ(sheet->panel()->geometry().bottom(), window.rect().bottom());
    // The panel takes its height from the content, here a single button, and stays under half of
    // the window's 800.
    EXPECT_LT(sheet->panel()->height(), window.height() / 2);

    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 20)); // on the dimmed page: not dismissible
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_FALSE(sheet->isHidden());
    QTest::mouseClick(accept, Qt::LeftButton);
    EXPECT_EQ(testing_support::await(std::move(result)), QVariant(true));
}

TEST_F(OverlayTest, BottomSheetDismissedOutsideOrDraggedDownEndsWithoutResult)
{
    QCoro::Task<QVariant> result = BottomSheet::open(&window, new QLabel(QStringLiteral("统计")));
    // With default options a click near the top of the window, above the panel, closes the sheet,
    // and the caller gets an invalid QVariant.
    QTest::mouseClick(only<BottomSheet>(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_FALSE(testing_support::await(std::move(result)).isValid());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto *tall = new QWidget;
    // The tall content gives the panel enough height for a short drag and a long one to differ.
    tall->setMinimumHeight(300);
    result = BottomSheet::open(&window, tall, {.draggable = true});
    BottomSheet *sheet = only<BottomSheet>();
    // The handle is found by position, in the middle of the panel and 5 pixels below its top edge.
    QWidget *handle = sheet->panel()->childAt(sheet->panel()->width() / 2, 5);
    ASSERT_NE(handle, nullptr);
    const int restingTop = sheet->panel()->y();

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 5));
    // The pointer moves 55 pixels down, and the panel follows it before the button is released.
    QTest::mouseMove(handle, QPoint(10, 60));
    EXPECT_GT(sheet->panel()->y(), restingTop);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10, 60));
    EXPECT_EQ(sheet->panel()->y(), restingTop); // a short drag springs back
    // Springing back must not answer the caller: the task is still pending and serves the next
    // drag.
    EXPECT_FALSE(result.isReady());

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 5));
    // This pull of 245 pixels is large against the 300 the content asks for, so releasing closes
    // the sheet without a result.
    QTest::mouseMove(handle, QPoint(10, 250));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10, 250));
    EXPECT_FALSE(testing_support::await(std::move(result)).isValid());
}

TEST_F(OverlayTest, PopupMenuAnswersTheChosenIdOrNothing)
{
    const QList<PopupMenuItem> items{{QStringLiteral("copy"), QStringLiteral("复制")},
                                     {QStringLiteral("recall"), QStringLiteral("撤回")}};
    QCoro::Task<std::optional<QString>> choice = PopupMenu::open(&window, window.mapToGlobal(QPoint(50, 50)), items);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // trigger() chooses the entry but does not close the popup, so the menu is hidden by hand. The
    // hiding that follows must not replace the chosen id with nothing.
    menu->actions().at(1)->trigger();
    menu->hide();
    EXPECT_EQ(testing_support::await(std::move(choice)), QStringLiteral("recall"));

    choice = PopupMenu::open(&window, window.mapToGlobal(QPoint(50, 50)), items);
    // Hiding the menu with no entry triggered answers nullopt.
    qobject_cast<QMenu *>(QApplication::activePopupWidget())->hide();
    EXPECT_EQ(testing_support::await(std::move(choice)), std::nullopt);
}

// A menu from a button at the window's foot opens above it, inside the
// window, even where the screen has room below the window; from a button
// higher up it opens below.
TEST_F(OverlayTest, PopupMenuOpensWhereItFitsInsideTheWindow)
{
    QWidget small;
    small.setGeometry(40, 40, 400, 300);
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    const QList<PopupMenuItem> items{{QStringLiteral("admin"), QStringLiteral("设为管理员")},
                                     {QStringLiteral("kick"), QStringLiteral("踢出")},
                                     {QStringLiteral("ban"), QStringLiteral("拉黑")}};
    // The popup's geometry is in screen coordinates, so the window's area is mapped to the screen
    // before the two are compared.
    const QRect windowArea(small.mapToGlobal(QPoint(0, 0)), small.size());
    // In a window 300 high, the button at 260 ends at 292 and leaves 8 pixels below it, too few
    // for three entries. The one at 20 ends at 52 and leaves 248.
    for (const int buttonTop : {260, 20}) {
        SCOPED_TRACE(buttonTop);
        const QRect button(small.mapToGlobal(QPoint(300, buttonTop)), QSize(32, 32));
        QCoro::Task<std::optional<QString>> choice = PopupMenu::open(&small, button, items);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // 150 is half the window's height and separates the low button from the high one.
        if (buttonTop > 150)
            EXPECT_LE(menu->geometry().bottom(), button.top());
        else
            EXPECT_GE(menu->geometry().top(), button.bottom());
        EXPECT_GE(menu->geometry().top(), windowArea.top()) << "menu above its window";
        EXPECT_LE(menu->geometry().bottom(), windowArea.bottom()) << "menu below its window";
        menu->hide();
        EXPECT_EQ(testing_support::await(std::move(choice)), std::nullopt);
    }
}

// What an asker answered, as text, once it answered.
QCoro::Task<> keepAnswer(QCoro::Task<QString> asking, std::optional<QString> &answer)
{
    // The answer is written through a reference, so the caller's optional has to outlive this
    // coroutine. It stays empty until the asker has finished.
    answer = co_await std::move(asking);
}

TEST_F(OverlayTest, AnAskerWhoseWindowGoesAwayWhileItIsOpenAnswersNothing)
{
    // Each asker has its own result type; ask turns it into text so that one loop can check them
    // all, and dismissed is the text expected when the parent goes away.
    struct Case {
        const char *name;
        std::function<QCoro::Task<QString>(QWidget *)> ask;
        QString dismissed;
    };
    const std::vector<Case> cases{
        {"confirm",
         [](QWidget *parent) -> QCoro::Task<QString> {
             QCoro::Task<bool> asking =
                 ConfirmDialog::ask(parent, {QStringLiteral("删除帖子"), QStringLiteral("确定要删除吗？"),
                                             QStringLiteral("删除"), QStringLiteral("取消"), true});
             // A dialog that vanishes counts as refused, so nothing is confirmed by closing a
             // page.
             co_return (co_await std::move(asking)) ? QStringLiteral("yes") : QStringLiteral("no");
         },
         QStringLiteral("no")},
        {"text input",
         [](QWidget *parent) -> QCoro::Task<QString> {
             QCoro::Task<std::optional<QString>> asking =
                 TextInputDialog::ask(parent, {QStringLiteral("修改名称"), QStringLiteral("输入名称"), QString(),
                                               QStringLiteral("保存"), QStringLiteral("取消"), 10});
             co_return (co_await std::move(asking)).value_or(QStringLiteral("nothing"));
         },
         QStringLiteral("nothing")},
        {"choice",
         [](QWidget *parent) -> QCoro::Task<QString> {
             QCoro::Task<std::optional<QString>> asking =
                 ChoiceDialog::choose(parent, QStringLiteral("举报"), {QStringLiteral("广告"), QStringLiteral("其他")});
             co_return (co_await std::move(asking)).value_or(QStringLiteral("nothing"));
         },
         QStringLiteral("nothing")},
        {"inform",
         [](QWidget *parent) -> QCoro::Task<QString> {
             QCoro::Task<> showing = ChoiceDialog::inform(parent, QStringLiteral("帖子统计"),
                                                          {QStringLiteral("浏览量: 3")}, QStringLiteral("关闭"));
             // There is no value to pass on; reaching the next line is itself the proof that the
             // caller was released.
             co_await std::move(showing);
             co_return QStringLiteral("closed");
         },
         QStringLiteral("closed")},
        {"popup menu",
         [](QWidget *parent) -> QCoro::Task<QString> {
             QCoro::Task<std::optional<QString>> asking = PopupMenu::open(
                 parent, parent->mapToGlobal(QPoint(20, 20)), {{QStringLiteral("copy"), QStringLiteral("复制")}});
             co_return (co_await std::move(asking)).value_or(QStringLiteral("nothing"));
         },
         QStringLiteral("nothing")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *page = new QWidget(&window);
        page->resize(300, 300);
        page->show();
        std::optional<QString> answer;
        // The coroutine runs detached up to its first wait, which returns control here with the
        // overlay open.
        startDetached(keepAnswer(c.ask(page), answer));
        // An answer given already would make the deletion below prove nothing.
        ASSERT_FALSE(answer.has_value());
        // Deletes the parent at once, not through the event loop, while the coroutine is still
        // suspended on its overlay.
        delete page;
        // The wait has a limit, so an asker that never resumes fails the test instead of hanging
        // it.
        ASSERT_TRUE(testing_support::waitUntil([&] { return answer.has_value(); }, 2000));
        EXPECT_EQ(*answer, c.dismissed);
    }
}

TEST_F(OverlayTest, ProgressBarrierCoversThePageUntilDismissed)
{
    auto *button = new QPushButton(QStringLiteral("发布"), &window);
    button->setGeometry(100, 100, 120, 40);
    button->show();
    ProgressBarrier *barrier = ProgressBarrier::open(&window);
    // The point lies inside the button, which covers 100 to 220 across and 100 to 140 down. A hit
    // on the barrier or one of its children shows that the button is covered.
    QWidget *hit = window.childAt(QPoint(150, 120));
    EXPECT_TRUE(hit == barrier || barrier->isAncestorOf(hit));
    EXPECT_EQ(barrier->geometry(), window.rect());

    barrier->dismiss();
    // The dismissed barrier is removed by a deferred deletion, after which the same point reaches
    // the button again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.childAt(QPoint(150, 120)), button);
}

} // namespace
