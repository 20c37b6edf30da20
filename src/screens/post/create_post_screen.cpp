#include "screens/post/create_post_screen.h"

CreatePostScreen::CreatePostScreen(std::optional<qint64> communityId, std::optional<QString> communityName,
                                   std::optional<Post> quotedPost, QWidget *parent)
    : PlaceholderPage(QStringLiteral("发布"), parent), _communityId(std::move(communityId)),
      _communityName(std::move(communityName)), _quotedPost(std::move(quotedPost))
{
}
