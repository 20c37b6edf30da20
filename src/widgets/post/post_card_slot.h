#pragma once

#include "models/post.h"
#include "widgets/post/post_card.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// A recycled row of a lazily built list that shows one PostCard. Binding the
// same post with another like state or other counts changes the card in
// place; binding another post, or the same post edited, puts a fresh card in
// the slot.
class PostCardSlot : public QWidget {
    Q_OBJECT
public:
    explicit PostCardSlot(QWidget *parent = nullptr);

    void bind(const Post &post, PostCard::Callbacks callbacks, std::optional<QList<Post>> posts = std::nullopt);
    PostCard *card() const { return _card; }

private:
    QVBoxLayout *_column;
    PostCard *_card = nullptr;
};
