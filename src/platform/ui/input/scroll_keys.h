#pragma once

#include <QObject>

class QAbstractScrollArea;
class QWidget;

// Scrolling as the desktop expects it. Page Up, Page Down, Home and End move
// the content under the pointer (else the one holding the focus, else the
// largest one shown) unless a text field takes them.
// Installed once on the application; UI thread only.
class ScrollKeys : public QObject {
    Q_OBJECT
public:
    static void install();
    // The content the keys would move in the window, or null.
    static QAbstractScrollArea *keyTarget(QWidget *window);
    // Page Up and Page Down typed in the text field page the view instead: a
    // composer below a history keeps the focus while the reader looks back.
    static void pageFrom(QWidget *field, QAbstractScrollArea *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    bool scrollByKey(QWidget *receiver, int key);
};
