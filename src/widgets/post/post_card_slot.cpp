#include "widgets/post/post_card_slot.h"

#include <QVBoxLayout>

PostCardSlot::PostCardSlot(QWidget *parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

void PostCardSlot::bind(const Post &post, PostCard::Callbacks callbacks, std::optional<QList<Post>> posts)
{
    // The same post with a new like state or new counts changes in place; an
    // edit (or another post) needs a card of its own.
    if (_card && PostCard::differsOnlyInCounts(_card->post(), post)) {
        _card->update(post, std::move(callbacks));
        return;
    }
    if (_card) {
        _column->removeWidget(_card);
        _card->hide();
        _card->deleteLater();
    }
    _card = new PostCard(post, std::move(callbacks), std::move(posts));
    _column->addWidget(_card);
}
