/*
 * Estimates pointer speed from the oldest and newest samples it keeps.
 */
#include "platform/ui/lists/velocity_tracker.h"

void VelocityTracker::start(double position, qint64 ms)
{
    _samples = {{position, ms}};
}

void VelocityTracker::add(double position, qint64 ms)
{
    _samples.append({position, ms});
    // Two samples stay however old the first is, so sparse movement still yields a speed.
    while (_samples.size() > 2 && ms - _samples.first().ms > windowMs)
        _samples.removeFirst();
}

double VelocityTracker::speedAt(qint64 ms) const
{
    if (_samples.size() < 2 || ms - _samples.last().ms > windowMs)
        return 0.0;
    const Sample &first = _samples.first();
    const Sample &last = _samples.last();
    const qint64 elapsed = last.ms - first.ms;
    // 30 pixels in 60 ms give 500; equal timestamps give 0 instead of a division by zero.
    return elapsed > 0 ? (last.position - first.position) * 1000.0 / double(elapsed) : 0.0;
}
