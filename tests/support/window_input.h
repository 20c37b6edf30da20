#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdlib>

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
inline void keyThroughWindow(QWidget *anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(windowOf(anyInWindow), key, modifiers);
    QCoreApplication::processEvents();
}

// Wheel notches over `target` (its centre unless `at` is given), positive
// toward the top of the content. The window system's wheel event is
// spontaneous: it goes to the widget under the pointer and climbs to the
// first one that scrolls, as a real wheel's does (sendEvent would make it the
// program's own, which stays with the widget under the pointer).
inline void wheelThroughWindow(QWidget *target, int notches, QPoint at = QPoint(-1, -1))
{
    QWidget *top = target->window();
    const QPointF point = target->mapTo(top, at.x() < 0 ? target->rect().center() : at);
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(point, top->mapToGlobal(point), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QCoreApplication::instance()->notify(windowOf(target), &wheel);
        QCoreApplication::processEvents();
    }
}

inline void typeThroughWindow(QWidget *anyInWindow, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, windowOf(anyInWindow), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QCoreApplication::processEvents();
}

// Press, drag and release through the window with timestamps the window
// system would give: two clicks in a row become a double click.
class WindowPointer {
public:
    // `at` is in `target`'s coordinates; its centre when not given.
    explicit WindowPointer(QWidget *target, QPoint at = QPoint(-1, -1))
        : _window(target->window()->windowHandle()),
          _local(target->mapTo(target->window(), at.x() < 0 ? target->rect().center() : at))
    {
        Q_ASSERT(_window);
    }

    void press(Qt::MouseButton button = Qt::LeftButton) { send(button, QEvent::MouseButtonPress, button); }
    // Moves the pointer, with the left button held, to `at` in `target`'s coordinates.
    void dragTo(QWidget *target, QPoint at)
    {
        _local = target->mapTo(target->window(), at);
        QTest::lastMouseTimestamp += 20;
        send(Qt::NoButton, QEvent::MouseMove, Qt::LeftButton);
    }
    void release(Qt::MouseButton button = Qt::LeftButton) { send(button, QEvent::MouseButtonRelease, Qt::NoButton); }

    void click(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::lastMouseTimestamp += 500; // well apart from any earlier click
        press(button);
        QTest::lastMouseTimestamp += 40;
        release(button);
    }

    // Two clicks within the double-click interval: the second press arrives
    // as the window system's double click.
    void doubleClick()
    {
        click();
        QTest::lastMouseTimestamp += 40;
        press();
        QTest::lastMouseTimestamp += 40;
        release();
    }

private:
    void send(Qt::MouseButton button, QEvent::Type type, Qt::MouseButtons held)
    {
        if (!_window)
            return;
        qt_handleMouseEvent(_window, _local, _window->mapToGlobal(_local), held, button, type, Qt::NoModifier,
                            QTest::lastMouseTimestamp);
        QTestPrivate::qtestMouseButtons = held;
        QCoreApplication::processEvents();
    }

    QPointer<QWindow> _window;
    QPoint _local;
};

inline void clickInWindow(QWidget *target, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton)
{
    WindowPointer(target, at).click(button);
}

inline void doubleClickInWindow(QWidget *target, QPoint at = QPoint(-1, -1))
{
    WindowPointer(target, at).doubleClick();
}

} // namespace testing_support
