#pragma once

#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

// Right-click is the desktop's long press. A row bound here opens its actions
// on a right-click (or the keyboard's menu key) as its long press does; and
// actions opened in answer to a right-click in a wide window appear as a menu
// at the pointer instead of a bottom sheet; those opened by a "⋯" button
// bound here appear as a menu just below the button (a right-click's pointer
// wins when the row answers it by clicking its button). A long press, the menu
// key and narrow windows keep the sheet. The place is kept until a menu takes
// it or the next press or key. Installed once on the application; UI thread only.
class PointerMenus : public QObject {
    Q_OBJECT
public:
    static void install();
    // The row's actions for a right-click; the row keeps them for its life.
    static void bind(QWidget *row, std::function<void()> openActions);
    // A "⋯" button: bind it before connecting what its click opens.
    static void bindMenuButton(QAbstractButton *button);
    // A control whose click opens choices without being a button (a row of
    // settings): call it as the click opens them, so that they appear next to it.
    static void openNextTo(const QWidget *control);
    // What actions opened now for the anchor should appear next to, when the
    // anchor's window is wide: the pointer of the right-click being answered
    // (an empty place) or the "⋯" button clicked. Taking it ends it: the next
    // menu is a sheet again.
    static std::optional<QRect> takeOrigin(const QWidget *anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
