#pragma once

#include <QObject>

class QAbstractButton;
class QWidget;

// The desktop's back action: Escape that no widget took, Alt+Left, the
// keyboard's back key and the mouse's back button, in a window that holds a
// navigator. An open overlay (sheet, drawer, barrier) answers first (one that
// may not be dismissed stays) and nothing beneath it moves; otherwise the page's own back
// control is clicked when it shows one (so a page that keeps a draft or
// answers a result on the way out does so), and otherwise the navigator pops
// its top page. Installed once on the application; UI thread only.
class BackNavigation : public QObject {
    Q_OBJECT
public:
    static void install();
    // Marks the button a page closes itself with; the back action clicks it while it is shown.
    static void setBackControl(QAbstractButton *button);
    // Runs the back action in the window; false when there was nothing to go back from.
    static bool goBack(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
