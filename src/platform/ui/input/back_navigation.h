#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;
class QWidget;

// The desktop's back action: Escape that no widget took, Alt+Left, the
// keyboard's back key and the mouse's back button, in a window that holds a
// navigator, and in a dialog, which they cancel. An open popup menu closes
// first, and nothing else happens: the mouse's back and forward buttons never
// choose the item under the pointer. Then an open overlay (sheet, drawer,
// barrier) answers (one that may not be dismissed stays) and nothing beneath
// it moves; then a panel the page shows over its own content (an emoji panel,
// a quote or reply target, an inline edit) closes, the one shown last first;
// otherwise the page's own back control is clicked when it shows one (so a
// page that keeps a draft or answers a result on the way out does so), and
// otherwise the navigator pops its top page. A held key goes back one step:
// its repeats do nothing.
// Installed once on the application; UI thread only.
class BackNavigation : public QObject {
    Q_OBJECT
public:
    static void install();
    // Marks the button a page closes itself with; the back action clicks it while it is shown.
    static void setBackControl(QAbstractButton *button);
    // Marks a panel of a page that the back action closes, with `close`, while it is shown,
    // before the page itself is left. The panel keeps the action for its life.
    static void setClosablePanel(QWidget *panel, std::function<void()> close);
    // Runs the back action in the window; false when there was nothing to go back from.
    static bool goBack(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
