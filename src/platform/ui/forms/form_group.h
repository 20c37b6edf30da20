#pragma once

#include <QList>
#include <QPointer>

class FormTextField;
class QAbstractButton;

// The fields of one form, checked together when the user submits. A field
// that is hidden (or sits in a hidden part of the page) is not checked.
class FormGroup {
public:
    void add(FormTextField *field);

    // Checks every shown field, so that all errors appear at once; answers
    // whether all of them passed.
    bool validate();

    // Enter typed in any field added so far presses `button`, as on a
    // desktop form.
    void submitOnEnter(QAbstractButton *button);

private:
    QList<QPointer<FormTextField>> _fields;
};
