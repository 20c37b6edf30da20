#pragma once

#include "models/post.h"

#include <QList>

#include <functional>

// The list a card's post is shown in, as that list is at the moment it is
// asked (the picture viewer pages through it when it opens), so that a post
// the list dropped or replaced after the card was built is not shown in its
// old form. An empty function: the card's post stands alone.
using PostListSource = std::function<QList<Post>()>;
