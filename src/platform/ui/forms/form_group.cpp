/*
 * Holds weak pointers to the fields of a form and runs validation and the Enter key over them;
 * fields destroyed meanwhile are skipped.
 */
#include "platform/ui/forms/form_group.h"

#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/input/submit_keys.h"

#include <QAbstractButton>
#include <QLineEdit>

void FormGroup::add(FormTextField *field)
{
    _fields.append(field);
}

bool FormGroup::validate()
{
    bool valid = true;
    for (const QPointer<FormTextField> &field : std::as_const(_fields)) {
        // Visibility is asked relative to the window, so a window not yet shown does not hide its
        // fields. validate() stands left of && to run even after an earlier failure.
        if (field && field->isVisibleTo(field->window()))
            valid = field->validate() && valid;
    }
    return valid;
}

void FormGroup::submitOnEnter(QAbstractButton *button)
{
    const QPointer<QAbstractButton> target = button;
    for (const QPointer<FormTextField> &field : std::as_const(_fields)) {
        if (field)
            SubmitKeys::bind(field->lineEdit(), SubmitKeys::Key::Enter, [target] {
                if (target)
                    target->click();
            });
    }
}
