/*
 * Pins down when Enter clicks a button once EnterPressesButtons is installed: a plain or keypad
 * Enter clicks the enabled button that the keyboard is on, while a Shift or Ctrl chord, a check
 * box and a button focused by a mouse click stay as they were. The tests build a window, make it
 * active, move the focus, send keys to the window rather than to the button, and count the clicked
 * signals. Activation has to come before the keys, because focus and key delivery depend on it. In
 * the dialog and click tests the counters are running totals, so an expected value includes the
 * clicks of the earlier steps.
 */
#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/input/enter_presses_buttons.h"
#include "support/window_input.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Shows the window and makes it the one keys go to.
void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    // ASSERT leaves just this helper, which is why it returns void: if the wait fails, the failure
    // is recorded but the calling test still runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The key goes to the QWindow, and Qt passes it on to the widget with the focus, as it does for a
// real key press. windowHandle() is null until the window has been created natively, so show the
// window first.
void pressThroughWindow(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                        bool autoRepeat = false)
{
    QTest::sendKeyEvent(QTest::Press, window.windowHandle(), key, QString(), modifiers);
    // The repeat lies between press and release, as with a key held down. The "held down" case
    // thus sends two presses and one release and must still give one click.
    if (autoRepeat)
        QTest::simulateEvent(window.windowHandle(), true, key, modifiers, QString(), true);
    QTest::sendKeyEvent(QTest::Release, window.windowHandle(), key, QString(), modifiers);
}

TEST(EnterPressesButtonsTest, EnterPressesTheFocusedButtonOnceAndLeavesCheckBoxesAndOtherChords)
{
    // Installed by each test, so that a test can also run alone. When the tests share a process
    // the call is repeated, and the exact click counts below would show if that pressed a button
    // twice.
    EnterPressesButtons::install();
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        bool enabled;
        int pushClicks; // on a push button and on a tool button alike
    };
    // Keypad Enter carries KeypadModifier, so a rule that asked for no modifier at all would miss
    // the second case, while Shift and Ctrl have to be told apart from it and give 0.
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, false, true, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, true, 1},
        {"Return held down", Qt::Key_Return, Qt::NoModifier, true, true, 1},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, true, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, true, 0},
        {"Return on a disabled button", Qt::Key_Return, Qt::NoModifier, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *push = new QPushButton(QStringLiteral("发送"));
        auto *tool = new QToolButton;
        auto *check = new QCheckBox(QStringLiteral("同意"));
        for (QWidget *w : {static_cast<QWidget *>(push), static_cast<QWidget *>(tool), static_cast<QWidget *>(check)})
            layout->addWidget(w);
        int pushClicks = 0;
        int toolClicks = 0;
        QObject::connect(push, &QPushButton::clicked, [&] { ++pushClicks; });
        QObject::connect(tool, &QToolButton::clicked, [&] { ++toolClicks; });
        showActive(window);
        push->setEnabled(c.enabled);
        tool->setEnabled(c.enabled);

        // In the disabled case Qt ignores setFocus() on push and tool, so these presses go to
        // whatever else has the focus and both counts must stay 0.
        push->setFocus();
        pressThroughWindow(window, c.key, c.modifiers, c.autoRepeat);
        tool->setFocus();
        pressThroughWindow(window, c.key, c.modifiers, c.autoRepeat);
        check->setFocus();
        pressThroughWindow(window, c.key, c.modifiers, c.autoRepeat);

        EXPECT_EQ(pushClicks, c.pushClicks);
        EXPECT_EQ(toolClicks, c.pushClicks);
        EXPECT_FALSE(check->isChecked()) << "Enter does not tick a check box";
    }
}

// In a dialog Enter presses the button the keyboard is on, not the default
// one, and presses it once.
TEST(EnterPressesButtonsTest, InADialogEnterPressesTheFocusedButtonNotTheDefault)
{
    EnterPressesButtons::install();
    QDialog dialog;
    auto *layout = new QHBoxLayout(&dialog);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    auto *confirm = new QPushButton(QStringLiteral("确定"));
    // A push button in a dialog is auto-default, and such a button becomes the default one when it
    // gets the focus. Switching that off keeps confirm the default while cancel is focused, which
    // is the conflict this test needs.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    layout->addWidget(cancel);
    layout->addWidget(confirm);
    int cancels = 0;
    int confirms = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    QObject::connect(confirm, &QPushButton::clicked, [&] { ++confirms; });
    showActive(dialog);

    cancel->setFocus();
    pressThroughWindow(dialog, Qt::Key_Return);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);

    // Focus and default now meet on one button, so two handlers could each press it: confirms must
    // go from 0 to 1, not to 2.
    confirm->setFocus();
    pressThroughWindow(dialog, Qt::Key_Return);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 1) << "pressed once, by this filter or by the dialog, never by both";
}

// A click focuses a button quietly: no ring, and a later Enter, meant for
// something else, leaves it alone. Tab focuses loudly: ring and Enter. Each
// new focus decides afresh, whichever came before it.
TEST(EnterPressesButtonsTest, AButtonFocusedByAClickNeitherRingsNorTakesEnter)
{
    EnterPressesButtons::install();
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *follow = new QPushButton(QStringLiteral("关注"));
    auto *message = new QPushButton(QStringLiteral("发消息"));
    layout->addWidget(follow);
    layout->addWidget(message);
    int follows = 0;
    int messages = 0;
    QObject::connect(follow, &QPushButton::clicked, [&] { ++follows; });
    QObject::connect(message, &QPushButton::clicked, [&] { ++messages; });
    showActive(window);

    testing_support::clickInWindow(follow);
    ASSERT_TRUE(follow->hasFocus());
    ASSERT_EQ(follows, 1);
    EXPECT_FALSE(FocusRing::isShown(follow));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    EXPECT_EQ(follows, 1) << "Enter after a click toggled the clicked button back";

    testing_support::keyThroughWindow(&window, Qt::Key_Tab);
    ASSERT_TRUE(message->hasFocus());
    EXPECT_TRUE(FocusRing::isShown(message));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    EXPECT_EQ(messages, 1);

    // This click brings follows from 1 to 2, and the Enter after it must leave it at 2.
    testing_support::clickInWindow(follow);
    EXPECT_FALSE(FocusRing::isShown(follow)) << "once Tab was used, a clicked button still draws no ring";
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    EXPECT_EQ(follows, 2);

    // Tab moves on to message and Backtab returns to follow, the button that has just ignored
    // Enter. Its focus now comes from the keyboard, so the next Enter takes follows from 2 to 3.
    testing_support::keyThroughWindow(&window, Qt::Key_Tab);
    testing_support::keyThroughWindow(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(follow->hasFocus());
    EXPECT_TRUE(FocusRing::isShown(follow));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    EXPECT_EQ(follows, 3) << "the same button, reached by the keyboard, takes Enter";
}

} // namespace
