#pragma once

#include "models/post.h"
#include "widgets/post_card.h"
#include "widgets/post_card_services.h"

#include <QList>
#include <QWidget>

#include <optional>

// A row of a recycling list of posts. It shows the card of the post it was
// last bound to: binding it to another post, or to a changed copy of its post
// (a like, new counts), builds a new card in place of the old one; binding
// the same unchanged post keeps the card, with whatever it shows open.
class PostCardRow : public QWidget {
    Q_OBJECT
public:
    explicit PostCardRow(PostCardServices services = PostCardServices::app(), QWidget *parent = nullptr);

    void bind(const Post &post, PostCard::Callbacks callbacks, std::optional<QList<Post>> posts = std::nullopt);
    // Null before the first bind.
    PostCard *card() const { return _card; }

private:
    PostCardServices _services;
    PostCard *_card = nullptr;
};
