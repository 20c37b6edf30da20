#include "widgets/post/post_card_slot.h"

#include <QVBoxLayout>

PostCardSlot::PostCardSlot(QWidget *parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

void PostCardSlot::bind(const Post &post, PostCard::Callbacks callbacks, std::optional<QList<Post>> posts)
{
    if (_card) {
        const Post &shown = _card->post();
        if (shown.id == post.id && shown.isLiked == post.isLiked && shown.likeCount == post.likeCount
            && shown.commentCount == post.commentCount)
            return;
        _column->removeWidget(_card);
        _card->hide();
        _card->deleteLater();
    }
    _card = new PostCard(post, std::move(callbacks), std::move(posts));
    _column->addWidget(_card);
}
