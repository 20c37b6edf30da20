#pragma once

#include "widgets/post/post_card_services.h"

// The post views' services of the running client: the signed-in user from the
// provider container, the post service's calls, the block coordinator, and the
// pages they open (profile, topic, post page, composer, share to a chat). The
// start-up installs them for the views (PostCardServices::install).
PostCardServices appPostCardServices();
