/*
 * Checks which Enter chords SubmitKeys turns into a submit for each binding, and that the other
 * chords still reach the text field. A callback counts the submits, and the field's text tells
 * whether the key was also typed.
 */
#include "platform/ui/input/submit_keys.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(SubmitKeysTest, EachBindingSubmitsOnItsKeysAndLeavesTheOthersToTheField)
{
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char *name;
        SubmitKeys::Key binding;
        Press press;
        int submits;
        QString text; // after typing "a", the key, and "b"
    };
    // A chord that submits must leave no trace in the text, hence "ab"; one that does not submit
    // breaks the line, hence "a\nb". For Shift+Enter the field inserts a line separator, which
    // toPlainText() returns as "\n" too.
    const Case cases[] = {
        {"Enter binding, Enter", SubmitKeys::Key::Enter, {Qt::Key_Return, Qt::NoModifier}, 1, "ab"},
        {"Enter binding, keypad Enter", SubmitKeys::Key::Enter, {Qt::Key_Enter, Qt::KeypadModifier}, 1, "ab"},
        {"Enter binding, Ctrl+Enter", SubmitKeys::Key::Enter, {Qt::Key_Return, Qt::ControlModifier}, 1, "ab"},
        {"Enter binding, Shift+Enter", SubmitKeys::Key::Enter, {Qt::Key_Return, Qt::ShiftModifier}, 0, "a\nb"},
        {"Ctrl+Enter binding, Enter", SubmitKeys::Key::CtrlEnter, {Qt::Key_Return, Qt::NoModifier}, 0, "a\nb"},
        {"Ctrl+Enter binding, Ctrl+Enter", SubmitKeys::Key::CtrlEnter, {Qt::Key_Return, Qt::ControlModifier}, 1, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *field = new QPlainTextEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        int submits = 0;
        SubmitKeys::bind(field, c.binding, [&] { ++submits; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The letters around the chord show where a break went in, and that the field still takes
        // typing after a submit.
        QTest::keyClick(window.windowHandle(), Qt::Key_A);
        QTest::keyClick(window.windowHandle(), c.press.key, c.press.modifiers);
        QTest::keyClick(window.windowHandle(), Qt::Key_B);
        EXPECT_EQ(submits, c.submits);
        EXPECT_EQ(field->toPlainText(), c.text);
    }
}

TEST(SubmitKeysTest, EnterInALineFieldSubmitsOnce)
{
    QWidget window;
    auto *field = new QLineEdit(&window);
    int submits = 0;
    SubmitKeys::bind(field, SubmitKeys::Key::Enter, [&] { ++submits; });
    // Left to itself a QLineEdit emits returnPressed for this key, so the second counter tells
    // whether the key was handled twice.
    int returnPresses = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returnPresses; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(returnPresses, 0); // the field never sees the key
}

} // namespace
