#pragma once

#include "support/window_input.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPointer>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <utility>
#include <vector>

// A user at the desktop who does whatever a seed says: clicks, right clicks and
// the mouse's back button anywhere in a shown window, wheel turns, the keys the
// client answers, typed text (Chinese through the input method, emoji and markup
// as keys), window sizes from 400 to 1920 wide and a change of theme. Input goes
// where a window system sends it: the mouse to the window under it (the open
// popup or modal dialog most of the time, which Qt lets take the input as it
// would a real one), the keys to the window with the focus.
//
// The user acts from a timer inside the event loop, one press or one release a
// turn, so the loop turns between them, and a dialog or menu that runs its own
// loop is used like any other window until it closes. Each action is written to
// `log` (flushed) before it happens: after a crash the log's last line is the
// action that set it off.
class RandomUser : public QObject {
public:
    using SwitchTheme = std::function<void(int choice)>;
    // Where the user is (the shown page's route), for the log.
    using Where = std::function<QString()>;

    RandomUser(quint32 seed, QWidget *main, SwitchTheme switchTheme, Where where, std::FILE *log)
        : _random(seed), _main(main), _switchTheme(std::move(switchTheme)), _where(std::move(where)), _log(log)
    {
        _tick.setSingleShot(true);
        connect(&_tick, &QTimer::timeout, this, [this] { turn(); });
    }

    // Acts `actions` times, then closes what is still open over the window
    // (menus, dialogs) as a user would and returns.
    void run(int actions)
    {
        _remaining = actions;
        QEventLoop loop;
        _loop = &loop;
        _tick.start(0);
        loop.exec();
        _loop = nullptr;
    }

private:
    using Step = std::function<void()>;

    static constexpr Qt::Key keys[] = {
        Qt::Key_Escape, Qt::Key_Left,      Qt::Key_Return, Qt::Key_Return, Qt::Key_Return, Qt::Key_F5,    Qt::Key_R,
        Qt::Key_PageUp, Qt::Key_PageDown,  Qt::Key_Home,   Qt::Key_End,    Qt::Key_Tab,    Qt::Key_C,     Qt::Key_V,
        Qt::Key_A,      Qt::Key_Backspace, Qt::Key_Up,     Qt::Key_Down,   Qt::Key_Space,  Qt::Key_Delete};
    static constexpr Qt::KeyboardModifiers modifiersOf[] = {
        Qt::NoModifier, Qt::AltModifier,     Qt::NoModifier,      Qt::ControlModifier, Qt::ShiftModifier,
        Qt::NoModifier, Qt::ControlModifier, Qt::NoModifier,      Qt::NoModifier,      Qt::NoModifier,
        Qt::NoModifier, Qt::NoModifier,      Qt::ControlModifier, Qt::ControlModifier, Qt::ControlModifier,
        Qt::NoModifier, Qt::NoModifier,      Qt::NoModifier,      Qt::NoModifier,      Qt::NoModifier};

    // Words typed through the input method: what a Chinese user writes.
    static inline const QStringList composed{QStringLiteral("你好"), QStringLiteral("今天天气不错，出去走走吧！"),
                                             QStringLiteral("卡沃"), QStringLiteral("周六几点集合？"),
                                             QStringLiteral("这是一段很长很长的文字，") + QString(40, QChar(0x5B57))};
    // Typed as keys, each symbol one key: emoji (with skin tones, joiners and flags), markup, links, controls.
    static inline const QStringList keyed{QStringLiteral("😀👍🏽"),
                                          QStringLiteral("👨‍👩‍👧🇨🇳"),
                                          QStringLiteral("<b>粗</b><script>x</script>"),
                                          QStringLiteral("**加粗** _斜体_ `代码`"),
                                          QStringLiteral("[链接](https://example.com/a?b=1)"),
                                          QStringLiteral("@演示 #话题# &amp; &lt;"),
                                          QStringLiteral("\u202e反向\u200b零宽"),
                                          QStringLiteral("a\tb")};

    quint32 below(quint32 bound) { return _random() % bound; }
    double fraction() { return double(_random()) / (double(std::mt19937::max()) + 1.0); }

    void turn()
    {
        if (!_steps.empty()) {
            Step step = std::move(_steps.front());
            _steps.pop_front();
            // Armed first: a step that opens a dialog returns only when it closes.
            _tick.start(_steps.empty() ? int(below(20)) : 1);
            step();
            return;
        }
        if (_remaining > 0) {
            --_remaining;
            ++_done;
            plan();
            _tick.start(0);
            return;
        }
        closeWhatIsOpen();
    }

    // What stays open when the actions end goes as the user's Escape would make it go.
    void closeWhatIsOpen()
    {
        QWidget *open = QApplication::activePopupWidget();
        if (!open)
            open = QApplication::activeModalWidget();
        if (open) {
            open->close();
            _tick.start(1);
            return;
        }
        if (_loop)
            _loop->quit();
    }

    void plan()
    {
        // A user who did not mean to open a menu or a dialog leaves it soon.
        const bool overlaid = QApplication::activePopupWidget() || QApplication::activeModalWidget();
        if (below(100) < (overlaid ? 15 : 0))
            return press(Qt::Key_Escape, Qt::NoModifier);
        const quint32 kind = below(100);
        if (kind < 30)
            return click(Qt::LeftButton, below(8) == 0);
        if (kind < 35)
            return click(Qt::RightButton, false);
        if (kind < 39)
            return click(Qt::BackButton, false);
        if (kind < 51)
            return wheel();
        if (kind < 76)
            return key();
        if (kind < 86)
            return type();
        if (kind < 91)
            return resize();
        if (kind < 95)
            return theme();
        return pause();
    }

    void click(Qt::MouseButton button, bool twice)
    {
        const double which = fraction(), x = fraction(), y = fraction();
        auto target = std::make_shared<std::pair<QPointer<QWindow>, QPoint>>();
        _steps.push_back([this, which, x, y, target, button, twice] {
            *target = pointIn(which, x, y);
            write("%s%s at (%d,%d) over %s", twice ? "double " : "", buttonName(button), target->second.x(),
                  target->second.y(), qPrintable(describe(target->first, target->second)));
            QTest::lastMouseTimestamp += 500; // apart from the last click
            mouse(*target, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
            mouse(*target, QEvent::MouseButtonPress, button, button);
        });
        _steps.push_back([this, target, button] { release(*target, button); });
        if (!twice)
            return;
        _steps.push_back([this, target, button] { mouse(*target, QEvent::MouseButtonPress, button, button); });
        _steps.push_back([this, target, button] { release(*target, button); });
    }

    void release(const std::pair<QPointer<QWindow>, QPoint> &target, Qt::MouseButton button)
    {
        QTest::lastMouseTimestamp += 40;
        mouse(target, QEvent::MouseButtonRelease, button, Qt::NoButton);
    }

    void wheel()
    {
        const double which = fraction(), x = fraction(), y = fraction();
        const int notches = int(below(5)) + 1;
        const int delta = below(2) == 0 ? 120 : -120;
        _steps.push_back([this, which, x, y, notches, delta] {
            const auto [window, at] = pointIn(which, x, y);
            write("wheel %d x %d at (%d,%d) over %s", notches, delta, at.x(), at.y(), qPrintable(describe(window, at)));
            for (int i = 0; i < notches && window; ++i) {
                QWheelEvent turn(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false);
                QSpontaneKeyEvent::setSpontaneous(&turn);
                QCoreApplication::instance()->notify(window, &turn);
            }
        });
    }

    void key()
    {
        const quint32 index = below(std::size(keys));
        press(keys[index], modifiersOf[index]);
    }

    void press(Qt::Key code, Qt::KeyboardModifiers modifiers)
    {
        _steps.push_back([this, code, modifiers] {
            const QWidget *focus = QApplication::focusWidget();
            const QWidget *popup = QApplication::activePopupWidget();
            write("key %s to %s%s%s", qPrintable(QKeySequence(code | modifiers).toString()),
                  focus ? focus->metaObject()->className() : "no widget", popup ? " under the popup " : "",
                  popup ? popup->metaObject()->className() : "");
        });
        strike(testing_support::strokesOf(code, modifiers));
    }

    // A stroke a turn, each to the window with the focus at its time: a menu
    // that Alt or a letter closes is gone before the next stroke.
    void strike(const QList<testing_support::KeyStroke> &strokes)
    {
        for (const testing_support::KeyStroke &stroke : strokes)
            _steps.push_back([this, stroke] {
                testing_support::strokeThroughWindowSystem(stroke, _main ? _main->windowHandle() : nullptr);
            });
    }

    void type()
    {
        if (below(2) == 0) {
            const QString text = composed.at(below(composed.size()));
            _steps.push_back([this, text] {
                write("compose \"%s\"", qPrintable(text));
                compose(text);
            });
            return;
        }
        const QString text = keyed.at(below(keyed.size()));
        _steps.push_back([this, text] { write("type \"%s\"", qPrintable(text)); });
        for (const QString &symbol : symbolsOf(text))
            strike(testing_support::strokesOf(Qt::Key_unknown, Qt::NoModifier, symbol));
    }

    void resize()
    {
        const int width = 400 + int(below(1921 - 400));
        const int height = 400 + int(below(1200 - 400));
        _steps.push_back([this, width, height] {
            write("resize to %dx%d", width, height);
            if (_main)
                _main->resize(width, height);
        });
    }

    void theme()
    {
        const int choice = int(below(3));
        _steps.push_back([this, choice] {
            write("theme %d", choice);
            _switchTheme(choice);
        });
    }

    void pause()
    {
        const int ms = 100 + int(below(300));
        _steps.push_back([this, ms] {
            write("wait %d ms", ms);
            _tick.start(ms);
        });
    }

    // A shown window and a point inside it: the popup or modal dialog most of
    // the time when one is open, else any shown window, the main one most often.
    std::pair<QPointer<QWindow>, QPoint> pointIn(double which, double x, double y) const
    {
        QWidget *chosen = nullptr;
        QWidget *over = QApplication::activePopupWidget();
        if (!over)
            over = QApplication::activeModalWidget();
        if (over && which < 0.8) {
            chosen = over;
        } else {
            QWidgetList shown;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowHandle() && top->windowType() != Qt::ToolTip)
                    shown.append(top);
            if (_main && _main->isVisible())
                shown += {_main, _main, _main};
            if (!shown.isEmpty())
                chosen = shown.at(qMin(int(which * shown.size()), int(shown.size()) - 1));
        }
        if (!chosen || !chosen->windowHandle())
            return {};
        return {chosen->windowHandle(), QPoint(int(x * chosen->width()), int(y * chosen->height()))};
    }

    static void mouse(const std::pair<QPointer<QWindow>, QPoint> &target, QEvent::Type type, Qt::MouseButton button,
                      Qt::MouseButtons held)
    {
        QWindow *window = target.first;
        if (!window)
            return;
        qt_handleMouseEvent(window, target.second, window->mapToGlobal(target.second), held, button, type,
                            Qt::NoModifier, QTest::lastMouseTimestamp);
        QTestPrivate::qtestMouseButtons = held;
    }

    // The input method hands over a finished word to what has the focus, when it takes one.
    static void compose(const QString &text)
    {
        QObject *focus = QGuiApplication::focusObject();
        if (!focus)
            return;
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(focus, &query);
        if (!query.value(Qt::ImEnabled).toBool())
            return;
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(focus, &commit);
    }

    // Whole symbols: an emoji with its skin tone, joined parts or flag halves is one key.
    static QStringList symbolsOf(const QString &text)
    {
        QStringList symbols;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype start = 0, end = graphemes.toNextBoundary(); end > 0;
             start = end, end = graphemes.toNextBoundary())
            symbols.append(text.mid(start, end - start));
        return symbols;
    }

    static const char *buttonName(Qt::MouseButton button)
    {
        switch (button) {
        case Qt::LeftButton:
            return "click";
        case Qt::RightButton:
            return "right click";
        default:
            return "back button";
        }
    }

    // The window and the widget under the point, for the log.
    static QString describe(QWindow *window, QPoint at)
    {
        if (!window)
            return QStringLiteral("nothing");
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != window)
                continue;
            QWidget *under = top->childAt(at);
            return QString::fromLatin1(top->metaObject()->className()) + QStringLiteral(" / ")
                   + (under ? QString::fromLatin1(under->metaObject()->className()) : QStringLiteral("-"));
        }
        return QStringLiteral("a window without widget");
    }

    template<typename... Args>
    void write(const char *format, Args... args)
    {
        std::fprintf(_log, "#%d %s: ", _done, qPrintable(_where()));
        std::fprintf(_log, format, args...);
        std::fputc('\n', _log);
        std::fflush(_log);
    }

    std::mt19937 _random;
    QPointer<QWidget> _main;
    SwitchTheme _switchTheme;
    Where _where;
    std::FILE *_log;
    QTimer _tick;
    QEventLoop *_loop = nullptr;
    std::deque<Step> _steps;
    int _remaining = 0;
    int _done = 0;
};
