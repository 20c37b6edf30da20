#include "widgets/post/post_card_row.h"

#include <QVBoxLayout>

PostCardRow::PostCardRow(PostCardServices services, QWidget *parent) : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("postCardRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void PostCardRow::bind(const Post &post, PostCard::Callbacks callbacks, PostListSource posts)
{
    // The same post with a new like state or new counts changes in place.
    if (_card && PostCard::differsOnlyInCounts(_card->post(), post)) {
        _card->update(post, std::move(callbacks));
        return;
    }
    if (_card) {
        // The old card may be inside its own click (a like that changed the post): it goes on the next turn.
        _card->hide();
        layout()->removeWidget(_card);
        _card->deleteLater();
    }
    _card = new PostCard(post, std::move(callbacks), std::move(posts), _services, this);
    layout()->addWidget(_card);
}

void PostCardRow::bind(const Post &post, const PostRowActions &actions, PostListSource posts)
{
    const auto withPost = [&post](const std::function<void(const Post &)> &action) -> std::function<void()> {
        if (!action)
            return {};
        return [action, post] { action(post); };
    };
    bind(post,
         PostCard::Callbacks{withPost(actions.open), withPost(actions.like), withPost(actions.deleted),
                             withPost(actions.comment)},
         std::move(posts));
}
