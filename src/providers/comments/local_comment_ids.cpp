/*
 * Hands out strictly falling negative ids for unconfirmed comments.
 */
#include "providers/comments/local_comment_ids.h"

#include <algorithm>

qint64 LocalCommentIds::next(qint64 nowMs)
{
    // With `_last` 0, two calls at 1000 give -1000, then -1001.
    _last = std::min(-qMax<qint64>(1, nowMs), _last - 1);
    return _last;
}

LocalCommentIds &LocalCommentIds::shared()
{
    static LocalCommentIds ids;
    return ids;
}
