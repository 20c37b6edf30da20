/*
 * Turns paging keys into actions on the vertical scroll bar of a view. The application filter
 * passes plain key presses to scrollByKey, which turns down unknown keys and text fields and then
 * asks keyTarget for the view. PagingFilter is a separate route that ties one field to one fixed
 * view. The application filter runs first but lets text fields through, which leaves their paging
 * keys to PagingFilter.
 */
#include "platform/ui/input/scroll_keys.h"

#include "platform/ui/input/application_filter.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

namespace {

bool takesTextKeys(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

bool scrollsVertically(const QAbstractScrollArea *area)
{
    const QScrollBar *bar = area->verticalScrollBar();
    // An empty range means the content fits. Such a view is passed over, so over a short list
    // inside a long page the climb goes on and the page scrolls.
    return area->isVisible() && bar->maximum() > bar->minimum();
}

QAbstractScrollArea *scrollingAround(QWidget *widget, const QWidget *window)
{
    for (QWidget *w = widget; w && w->window() == window; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && scrollsVertically(area))
            return area;
    return nullptr;
}

QAbstractScrollArea *largestScrolling(const QWidget *window)
{
    QAbstractScrollArea *largest = nullptr;
    qint64 largestSize = -1;
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
        // Widened before the multiplication, so the product is computed in 64 bits.
        const qint64 size = qint64(area->width()) * area->height();
        if (scrollsVertically(area) && size > largestSize) {
            largest = area;
            largestSize = size;
        }
    }
    return largest;
}

std::optional<QAbstractSlider::SliderAction> actionOf(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown:
        return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home:
        return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
        return QAbstractSlider::SliderToMaximum;
    default:
        return std::nullopt;
    }
}

// Installed on a text field: its Page Up and Page Down go to the view while it lives.
class PagingFilter : public QObject {
public:
    PagingFilter(QWidget *field, QAbstractScrollArea *view) : QObject(field), _view(view)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The pointer turns null if the view is destroyed before the field; the keys are then the
        // field's again.
        if (event->type() != QEvent::KeyPress || !_view)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool paging = key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
        if (!paging || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The optional holds a value here: only Page Up and Page Down get this far, and actionOf
        // maps both.
        _view->verticalScrollBar()->triggerAction(*actionOf(key->key()));
        return true;
    }

private:
    QPointer<QAbstractScrollArea> _view;
};

} // namespace

void ScrollKeys::pageFrom(QWidget *field, QAbstractScrollArea *view)
{
    new PagingFilter(field, view);
}

void ScrollKeys::install()
{
    installApplicationFilterOnce<ScrollKeys>([] { return new ScrollKeys(qApp); });
}

QAbstractScrollArea *ScrollKeys::keyTarget(QWidget *window)
{
    if (QAbstractScrollArea *area = scrollingAround(QApplication::widgetAt(QCursor::pos()), window))
        return area;
    if (QAbstractScrollArea *area = scrollingAround(window->focusWidget(), window))
        return area;
    return largestScrolling(window);
}

bool ScrollKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Combinations such as Shift+Page Down or Ctrl+Home are left to the widget.
        return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && scrollByKey(widget, key->key());
    }
    return false;
}

// Decided once, where the key is first delivered: the focused widget, or the window when nothing has the focus.
bool ScrollKeys::scrollByKey(QWidget *receiver, int key)
{
    const std::optional<QAbstractSlider::SliderAction> action = actionOf(key);
    if (!action || takesTextKeys(receiver))
        return false;
    QWidget *window = receiver->window();
    const QWidget *focus = window->focusWidget();
    // Qt offers an ignored key to the parents in turn, and this filter sees those deliveries as
    // well. Without this test, a Page Down that a focused line edit passed on would come back
    // through its parent, which is no text field, and scroll after all.
    if (receiver != (focus ? focus : window))
        return false;
    QAbstractScrollArea *target = keyTarget(window);
    if (!target)
        return false;
    target->verticalScrollBar()->triggerAction(*action);
    // Taken even when the bar already stands at its end, so the focused widget does not act on the
    // key instead.
    return true;
}
