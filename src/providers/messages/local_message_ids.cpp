/*
 * Derives strictly increasing local ids from the clock and the last id given.
 */
#include "providers/messages/local_message_ids.h"

#include <algorithm>

qint64 LocalMessageIds::next(qint64 nowMs)
{
    _last = std::max(nowMs, _last + 1);
    return _last;
}
