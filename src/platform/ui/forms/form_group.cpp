#include "platform/ui/forms/form_group.h"

#include "platform/ui/forms/form_text_field.h"

void FormGroup::add(FormTextField *field)
{
    _fields.append(field);
}

bool FormGroup::validate()
{
    bool valid = true;
    for (const QPointer<FormTextField> &field : std::as_const(_fields)) {
        if (field && field->isVisibleTo(field->window()))
            valid = field->validate() && valid;
    }
    return valid;
}
