#pragma once

#include "models/post.h"
#include "widgets/post/post_card.h"
#include "widgets/post/post_card_services.h"

#include <QList>
#include <QWidget>

#include <functional>

// What a list of posts does when a card of one of its posts is tapped, liked
// or deleted (after the server agreed); an empty function is not offered.
struct PostRowActions {
    std::function<void(const Post &)> open;
    std::function<void(const Post &)> like;
    std::function<void(const Post &)> deleted;
    std::function<void(const Post &)> comment; // the comment button; absent: open
};

// A row of a recycling list of posts. It shows the card of the post it was
// last bound to: binding it to another post, or to a copy whose content
// changed, builds a new card in place of the old one; binding the same post
// with another like state or other counts updates the card in place, so the
// heart's pulse plays and whatever the card shows (a playing video) stays.
class PostCardRow : public QWidget {
    Q_OBJECT
public:
    explicit PostCardRow(PostCardServices services = PostCardServices::app(), QWidget *parent = nullptr);

    void bind(const Post &post, PostCard::Callbacks callbacks, PostListSource posts = {});
    // Binds the row to `post` of the list `posts`, its card calling the list's actions with that post.
    void bind(const Post &post, const PostRowActions &actions, PostListSource posts);
    // Null before the first bind.
    PostCard *card() const { return _card; }

private:
    PostCardServices _services;
    PostCard *_card = nullptr;
};
