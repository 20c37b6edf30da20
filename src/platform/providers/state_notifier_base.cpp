/*
 * Gates the change signal on a flag that dispose() clears for good, so a disposed notifier stays
 * silent.
 */
#include "platform/providers/state_notifier_base.h"

StateNotifierBase::StateNotifierBase(QObject *parent) : QObject(parent) {}

void StateNotifierBase::dispose()
{
    _mounted = false;
}

void StateNotifierBase::announceChange()
{
    if (_mounted)
        Q_EMIT stateChanged();
}
