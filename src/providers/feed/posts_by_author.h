#pragma once

#include "models/post.h"

#include <QList>

// The user who wrote the post: its user id, or its embedded author's when the
// answer left the id out.
qint64 authorIdOf(const Post &post);

// Removes the posts `authorId` wrote; answers how many went.
qsizetype removePostsByAuthor(QList<Post> &posts, qint64 authorId);
