/*
 * Builds the next update state from a copy of the current one, overwriting only the fields that
 * the change sets.
 */
#include "providers/app_update/app_update_state.h"

AppUpdateState AppUpdateState::copyWith(const Changes &changes) const
{
    AppUpdateState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.info)
        next.info = *changes.info;
    // An absent error keeps the old one, so removing it takes the flag.
    if (changes.clearError)
        next.error.reset();
    else if (changes.error)
        next.error = changes.error;
    if (changes.suppressOptional)
        next.suppressOptional = *changes.suppressOptional;
    return next;
}
