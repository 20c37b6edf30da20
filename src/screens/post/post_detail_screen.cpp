#include "screens/post/post_detail_screen.h"

PostDetailScreen::PostDetailScreen(qint64 postId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("帖子"), parent), _postId(postId)
{
}
