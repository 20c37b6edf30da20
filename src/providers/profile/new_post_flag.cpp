/*
 * Stores the flag and signals only when its value really changes.
 */
#include "providers/profile/new_post_flag.h"

void NewPostFlag::setValue(bool value)
{
    if (value == _value)
        return;
    _value = value;
    Q_EMIT changed();
}
