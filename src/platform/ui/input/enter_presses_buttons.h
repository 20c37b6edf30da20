#pragma once

#include <QObject>

// Enter and Return press the button that has the focus, as Space does: the
// ring a button draws under the keyboard's focus says either key will act,
// in a dialog or on a page. A button a mouse click focused is not pressed by
// Enter (FocusOrigin). Check boxes and radio buttons are left out: on them
// Enter belongs to the form or dialog around them. A held key presses once.
// Installed once on the application; UI thread only.
class EnterPressesButtons : public QObject {
    Q_OBJECT
public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
