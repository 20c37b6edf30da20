/*
 * Keeps one pending place, in global coordinates, that says where the next menu should open. The
 * application filter writes it on a mouse right-click and clears it at a press or key, openNextTo
 * fills it only while it is empty, and takeOrigin hands it over once. Application filters run
 * before a widget's own, so the pointer is already stored when the row's callback runs.
 */
#include "platform/ui/input/pointer_menus.h"

#include "platform/ui/input/application_filter.h"

#include "platform/ui/layout/responsive_layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

namespace {

std::optional<QRect> &pendingOrigin()
{
    static std::optional<QRect> origin;
    return origin;
}

// Answers the right-clicks of one row.
class RightClickActions : public QObject {
public:
    RightClickActions(QWidget *row, std::function<void()> open) : QObject(row), _open(std::move(open))
    {
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ContextMenu)
            return false;
        // Qt offers the request to the parent widget unless it is both handled and accepted, so
        // both are done here; otherwise an outer bound row could open its actions as well.
        event->accept();
        _open();
        return true;
    }

private:
    std::function<void()> _open;
};

} // namespace

void PointerMenus::install()
{
    installApplicationFilterOnce<PointerMenus>([] { return new PointerMenus(qApp); });
}

void PointerMenus::bind(QWidget *row, std::function<void()> openActions)
{
    new RightClickActions(row, std::move(openActions));
}

void PointerMenus::bindMenuButton(QAbstractButton *button)
{
    // A row's right-click may answer by clicking its "⋯" button: the pointer
    // it left stays the place. A click of the user's own cleared it at the press.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { openNextTo(button); });
}

void PointerMenus::openNextTo(const QWidget *control)
{
    if (!pendingOrigin())
        pendingOrigin() = QRect(control->mapToGlobal(QPoint()), control->size());
}

std::optional<QRect> PointerMenus::takeOrigin(const QWidget *anchor)
{
    // Emptied before the checks, so a null anchor or a narrow window uses the place up too and a
    // later menu cannot inherit it.
    const std::optional<QRect> origin = std::exchange(pendingOrigin(), std::nullopt);
    if (!origin || !anchor || !ResponsiveLayout::isWide(anchor->window()->size()))
        return std::nullopt;
    return origin;
}

bool PointerMenus::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ContextMenu:
        if (const auto *request = static_cast<QContextMenuEvent *>(event);
            request->reason() == QContextMenuEvent::Mouse)
            pendingOrigin() = QRect(request->globalPos(), QSize(0, 0));
        else
            pendingOrigin().reset();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        pendingOrigin().reset();
        break;
    default:
        break;
    }
    return false;
}
