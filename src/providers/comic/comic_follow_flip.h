#pragma once

#include "models/comic_event.h"

// The optimistic change a follow tap shows at once, before the server has
// answered: the flag turned over and the follower count moved by one.
namespace ComicFollowFlip {

ComicEvent flipped(const ComicEvent &event);

} // namespace ComicFollowFlip
