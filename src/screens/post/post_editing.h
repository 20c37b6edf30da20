#pragma once

#include "models/post.h"

#include <optional>

#include <qcorotask.h>

class DataLayer;
class QWidget;

// Editing one of the user's own posts, from its page or from its card in a
// list: the composer opens on the post above `from`; once it saved, the kept
// copy of the post's page and every list showing the post take the edit.
// UI thread only.
class PostEditing {
public:
    // The edited post, or nothing when the composer closed without saving or
    // `from` is on no navigator.
    static QCoro::Task<std::optional<Post>> edit(QWidget *from, Post post, DataLayer &cache);
};
