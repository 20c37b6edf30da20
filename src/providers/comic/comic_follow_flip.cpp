/*
 * Turns an unfollowed event at 7 followers into a followed one at 8, or back, as a new value.
 */
#include "providers/comic/comic_follow_flip.h"

namespace ComicFollowFlip {

ComicEvent flipped(const ComicEvent &event)
{
    return event.copyWith(event.followCount + (event.isFollowed ? -1 : 1), !event.isFollowed);
}

} // namespace ComicFollowFlip
