#include "platform/ui/forms/focus_ring.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace FocusRing {

namespace {

constexpr qreal lineWidth = 2;

class EnterPresses : public QObject {
public:
    explicit EnterPresses(QAbstractButton *button) : QObject(button), _button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && pressOnEnter(_button, static_cast<QKeyEvent *>(event));
    }

private:
    QAbstractButton *_button;
};

} // namespace

bool isShown(const QWidget *control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter &painter, const QWidget *control, const QColor &color, qreal radius)
{
    if (!isShown(control))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = lineWidth / 2 + 1;
    const QRectF edge = QRectF(control->rect()).adjusted(inset, inset, -inset, -inset);
    painter.drawRoundedRect(edge, qMax<qreal>(0, radius - inset), qMax<qreal>(0, radius - inset));
    painter.restore();
}

bool pressOnEnter(QAbstractButton *button, const QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !button->isEnabled())
        return false;
    button->click();
    return true;
}

void pressOnEnter(QAbstractButton *button)
{
    new EnterPresses(button);
}

} // namespace FocusRing
