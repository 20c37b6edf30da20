#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdlib>
#include <utility>

// Input as a user gives it: through the top-level window, which finds the
// widget under the pointer, moves the focus and grabs the mouse as a real
// press does. The event loop turns between the press and the release, so that
// whatever the press sets off (a change of focus, a new layout) happens first.
namespace testing_support {

inline QWindow *windowOf(QWidget *widget)
{
    return widget->window()->windowHandle();
}

// Whether a click at the target's centre would reach it: the target shows
// there, laid out and not covered. A widget added to a shown layout shows and
// takes its place on a later turn of the loop; a press before that goes to
// whatever was under the pointer.
inline bool reachableAtCentre(QWidget *target)
{
    QWidget *top = target->window();
    QWidget *hit = top->childAt(target->mapTo(top, target->rect().center()));
    return target->isVisible() && hit && (hit == target || target->isAncestorOf(hit));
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

// Files dragged from a file manager over `target` (its centre unless `at` is given) and dropped there,
// through its top-level window, which hands the drag to the widget under it as the window system's
// drag does. The drag holds the files' addresses and, as file managers give them, their text.
// Whether the drop was taken.
inline bool dropFilesThroughWindow(QWidget *target, const QStringList &paths, QPoint at = QPoint(-1, -1))
{
    QMimeData data;
    QList<QUrl> urls;
    QStringList lines;
    for (const QString &path : paths) {
        urls << QUrl::fromLocalFile(path);
        lines << urls.last().toString();
    }
    data.setUrls(urls);
    data.setText(lines.join(QLatin1Char('\n')));
    QWindow *window = windowOf(target);
    const QPoint point = target->mapTo(target->window(), at.x() < 0 ? target->rect().center() : at);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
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

// One key of a chord going down or up, as the keyboard sends it.
struct KeyStroke {
    QEvent::Type type; // KeyPress or KeyRelease
    Qt::Key key;
    Qt::KeyboardModifiers held; // the modifiers down with it
    QString text;
};

// A chord in the order a hand plays it: each modifier goes down as a key of
// its own, then the key goes down and up, then the modifiers come up.
inline QList<KeyStroke> strokesOf(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    static constexpr std::pair<Qt::Key, Qt::KeyboardModifier> modifierKeys[] = {
        {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Alt, Qt::AltModifier}};
    QList<KeyStroke> down, up;
    Qt::KeyboardModifiers held;
    for (const auto &[modifierKey, modifier] : modifierKeys) {
        if (!(modifiers & modifier))
            continue;
        down.append({QEvent::KeyPress, modifierKey, held, QString()});
        held |= modifier;
        up.prepend({QEvent::KeyRelease, modifierKey, held, QString()});
    }
    return down + QList<KeyStroke>{{QEvent::KeyPress, key, modifiers, text}, {QEvent::KeyRelease, key, modifiers, text}}
           + up;
}

inline QList<KeyStroke> strokesOf(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const char ascii = QTest::keyToAscii(key);
    return strokesOf(key, modifiers, ascii ? QString(QChar::fromLatin1(ascii)) : QString());
}

// A stroke goes where the window system sends keys: to the window with the
// focus at that moment, else `fallback`. QTest's chords hand every stroke to
// the window they began with, even after an earlier stroke closed and deleted it.
inline void strokeThroughWindowSystem(const KeyStroke &stroke, QWindow *fallback)
{
    QWindow *window = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : fallback;
    if (!window)
        return;
    qt_handleKeyEvent(window, stroke.type, stroke.key, stroke.held, stroke.text);
    QCoreApplication::processEvents();
}

// A whole chord through the window system, the loop turning after each stroke.
inline void chordThroughWindowSystem(QWidget *anyInWindow, Qt::Key key,
                                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointer<QWindow> fallback = windowOf(anyInWindow);
    for (const KeyStroke &stroke : strokesOf(key, modifiers))
        strokeThroughWindowSystem(stroke, fallback);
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
