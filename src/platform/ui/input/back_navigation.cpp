#include "platform/ui/input/back_navigation.h"

#include "platform/ui/input/application_filter.h"

#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/window_overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr char backControlProperty[] = "backControl";

// The close action of a panel, kept as a child of the panel, and when the
// panel last showed: the panel shown last is the top layer.
class ClosablePanel : public QObject {
public:
    ClosablePanel(QWidget *panel, std::function<void()> close) : QObject(panel), _close(std::move(close))
    {
        panel->installEventFilter(this);
    }

    bool isShown() const { return static_cast<QWidget *>(parent())->isVisible(); }
    quint64 shownAt() const { return _shownAt; }
    void close() const { _close(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        static quint64 shows = 0;
        if (watched == parent() && event->type() == QEvent::Show)
            _shownAt = ++shows;
        return false;
    }

private:
    std::function<void()> _close;
    quint64 _shownAt = 0;
};

bool isEscape(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Alt+Left and the Back key mean nothing else to any widget (a focused button
// would take a plain arrow to move the focus), so they go back from wherever they are typed.
bool isBackOnlyKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Left && modifiers == Qt::AltModifier) || key->key() == Qt::Key_Back;
}

// The widget a key is first delivered to: the focused one, else the window
// (also a window that is not active and so has no focused widget, only one
// it will focus once active).
bool isFirstReceiver(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return widget == (focus && focus->window() == widget->window() ? focus : widget->window());
}

// The overlay on top of the window's others, when one is open: the last one
// made, over the window or over a page (the narrow layout's drawer is the home page's).
WindowOverlay *openOverlay(QWidget *window)
{
    const QList<WindowOverlay *> overlays = window->findChildren<WindowOverlay *>();
    for (auto it = overlays.crbegin(); it != overlays.crend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

// The navigator whose page is on screen; the innermost one when navigators nest.
Navigator *shownNavigator(QWidget *window)
{
    Navigator *shown = nullptr;
    for (Navigator *navigator : window->findChildren<Navigator *>())
        if (navigator->isVisible() && (!shown || shown->isAncestorOf(navigator)))
            shown = navigator;
    return shown;
}

QAbstractButton *shownBackControl(QWidget *page)
{
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
        if (button->property(backControlProperty).toBool() && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

const ClosablePanel *shownPanel(QWidget *page)
{
    const ClosablePanel *top = nullptr;
    for (const QObject *child : page->findChildren<QObject *>())
        if (const auto *panel = dynamic_cast<const ClosablePanel *>(child); panel && panel->isShown())
            if (!top || panel->shownAt() > top->shownAt())
                top = panel;
    return top;
}

bool isPopup(const QWidget *widget)
{
    return widget->window()->windowType() == Qt::Popup;
}

bool isSideButton(const QMouseEvent *mouse)
{
    return mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton;
}

// A popup (a menu) takes every key and press while it is open: a back input
// closes it and goes no further, and the side buttons choose nothing in it.
bool answerInPopup(QWidget *widget, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Alt on its own would close a menu, and the arrow of Alt+Left would then go back from the page.
        if (key->key() == Qt::Key_Alt)
            return true;
        if (!isBackOnlyKey(key))
            return false;
        widget->window()->close();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!isSideButton(mouse))
            return false;
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::BackButton)
            widget->window()->close();
        return true;
    }
    default:
        return false;
    }
}

bool holdsNavigator(QWidget *window)
{
    return window->findChild<Navigator *>() != nullptr;
}

// A dialog is the layer on top of its window: a back input cancels it, as its
// own Escape does. The file dialog keeps Alt+Left for its folder history.
QDialog *openDialog(QWidget *window)
{
    auto *dialog = qobject_cast<QDialog *>(window);
    return dialog && dialog->isVisible() && !qobject_cast<QFileDialog *>(dialog) ? dialog : nullptr;
}

bool answersBack(QWidget *window)
{
    return openDialog(window) || holdsNavigator(window);
}

} // namespace

void BackNavigation::install()
{
    installApplicationFilterOnce<BackNavigation>([] { return new BackNavigation(qApp); });
}

void BackNavigation::setBackControl(QAbstractButton *button)
{
    button->setProperty(backControlProperty, true);
}

void BackNavigation::setClosablePanel(QWidget *panel, std::function<void()> close)
{
    new ClosablePanel(panel, std::move(close));
}

bool BackNavigation::goBack(QWidget *window)
{
    if (QDialog *dialog = openDialog(window)) {
        dialog->reject();
        return true;
    }
    // Asked directly, not with a made-up Escape: an overlay that refuses it
    // would pass the key up to the window, whose back action would ask again.
    if (WindowOverlay *overlay = openOverlay(window)) {
        overlay->answerBack();
        return true;
    }
    Navigator *navigator = shownNavigator(window);
    if (!navigator)
        return false;
    if (QWidget *page = navigator->currentPage()) {
        if (const ClosablePanel *panel = shownPanel(page)) {
            panel->close();
            return true;
        }
        if (QAbstractButton *control = shownBackControl(page)) {
            control->click();
            return true;
        }
    }
    return navigator->pop();
}

bool BackNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (isPopup(widget))
        return answerInPopup(widget, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape goes back only when every widget on its way passed it on to the window.
        const bool back = (isEscape(key) && widget->isWindow()) || (isBackOnlyKey(key) && isFirstReceiver(widget));
        if (!back || !answersBack(widget->window()))
            return false;
        // A held key goes back one step: its repeats would leave page after page.
        if (!key->isAutoRepeat())
            goBack(widget->window());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton || !answersBack(widget->window()))
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            goBack(widget->window());
        return true;
    default:
        return false;
    }
}
