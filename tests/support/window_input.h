#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Input as a user gives it: through the top-level window, which finds the
// widget under the pointer, moves the focus and grabs the mouse as a real
// press does. The event loop turns between the press and the release, so that
// whatever the press sets off (a change of focus, a new layout) happens first.
namespace testing_support {

inline QWindow *windowOf(QWidget *widget)
{
    return widget->window()->windowHandle();
}

// `at` is in the target's coordinates; its centre by default.
inline void clickThroughWindow(QWidget *target, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *top = target->window();
    const QPoint point = target->mapTo(top, at.isNull() ? target->rect().center() : at);
    QTest::mousePress(windowOf(target), button, {}, point);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QTest::mouseRelease(windowOf(target), button, {}, point);
    QCoreApplication::processEvents();
}

// A key to whatever has the focus in the widget's window.
inline void keyThroughWindow(QWidget *anyInWindow, Qt::Key key)
{
    QTest::keyClick(windowOf(anyInWindow), key);
    QCoreApplication::processEvents();
}

inline void typeThroughWindow(QWidget *anyInWindow, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, windowOf(anyInWindow), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QCoreApplication::processEvents();
}

} // namespace testing_support
