#pragma once

#include <QList>
#include <QPointer>

class FormTextField;

// The fields of one form, checked together when the user submits. A field
// that is hidden (or sits in a hidden part of the page) is not checked.
class FormGroup {
public:
    void add(FormTextField *field);

    // Checks every shown field, so that all errors appear at once; answers
    // whether all of them passed.
    bool validate();

private:
    QList<QPointer<FormTextField>> _fields;
};
