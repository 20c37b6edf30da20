/*
 * A filter on the field turns arrow and Enter presses into calls on the owner's callbacks. The
 * marked index lives here, and markRow clamps it against a fresh count before passing it on.
 */
#include "platform/ui/input/field_list_choice.h"

#include <QKeyEvent>
#include <QLineEdit>

FieldListChoice::FieldListChoice(QLineEdit *field, Rows rows) : QObject(field), _rows(std::move(rows))
{
    field->installEventFilter(this);
}

void FieldListChoice::markFirst()
{
    markRow(0);
}

void FieldListChoice::markRow(int row)
{
    const int count = _rows.count();
    // With 3 rows and row 2 marked, Down asks for 3 and gets 2.
    _marked = count > 0 ? qBound(0, row, count - 1) : -1;
    _rows.mark(_marked);
}

bool FieldListChoice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent() || event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Down:
        markRow(_marked + 1);
        return true;
    case Qt::Key_Up:
        markRow(_marked - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_marked >= 0 && _marked < _rows.count())
            _rows.take(_marked);
        return true;
    default:
        return false;
    }
}
