#pragma once

#include <QObject>

class QWidget;

// Remembers how each widget last got the keyboard's focus. A click gives the
// focus (or takes over the focus the clicked control had) quietly: the window draws no focus ring and Enter does not
// press the clicked button. Tab, Shift+Tab and shortcuts give it loudly: the ring shows. Focus given by the program (a
// page's first field, a dialog's default button) draws no ring and takes Enter. The window coming back to the front
// changes neither. Installed once on the application; UI thread only.
class FocusOrigin : public QObject {
    Q_OBJECT
public:
    static void install();
    // Whether the widget's focus came from a mouse click.
    static bool isPointerFocus(const QWidget *widget);
    // The user moved the focus there: a click, Tab, Shift+Tab or a shortcut;
    // not the program, nor the window coming back to the front, nor a control
    // that was hidden handing its focus on to the next one. Asked as the focus
    // arrives.
    static bool isUsersMove(Qt::FocusReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    static void remember(QWidget *widget, bool byPointer, bool byKeyboard);
};
