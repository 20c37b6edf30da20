#pragma once

#include "models/post.h"
#include "models/user.h"

#include <QString>

namespace testing_support {

// Post `id` by user `authorId` (named "user<id>" / "用户<id>") with three likes; its text is
// `contentFormat` with the post's id.
inline Post authoredPost(qint64 id, qint64 authorId, const QString &contentFormat = QStringLiteral("第%1条帖子"))
{
    Post post;
    post.id = id;
    post.userId = authorId;
    User author;
    author.id = authorId;
    author.username = QStringLiteral("user%1").arg(authorId);
    author.displayName = QStringLiteral("用户%1").arg(authorId);
    post.author = author;
    post.content = contentFormat.arg(id);
    post.likeCount = 3;
    return post;
}

} // namespace testing_support
