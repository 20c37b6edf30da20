#pragma once

#include "models/post.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/feed/feed_state.h"
#include "widgets/post/post_card_services.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The rows of the feed tab's list: one post card per post of the shown
// timeline followed, while more can be loaded or the end was reached, by the
// load-more footer; or the one view that stands in for the posts (the
// skeleton during a first load, the error with a retry, the empty notice).
class FeedTabRows : public LazyListAdapter {
public:
    enum Kind { skeleton, error, empty, post, footer };
    enum class FooterStatus { idle, loading, noMoreData };

    struct Actions {
        std::function<void(const Post &)> open;
        std::function<void(const Post &)> like;
        std::function<void()> retry;
        std::function<void(const Post &)> comment; // a card's comment button
    };

    explicit FeedTabRows(Actions actions, PostCardServices services = PostCardServices::app());

    void setState(FeedState state);
    void setFooterStatus(FooterStatus status) { _footer = status; }
    FooterStatus footerStatus() const { return _footer; }
    // The space above the error and empty views.
    void setSpacerHeight(int height) { _spacer = height; }

    const FeedState &state() const { return _state; }
    bool showsFooter() const;
    // What the footer says (empty while it shows the spinner).
    QString footerText() const;

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

private:
    Actions _actions;
    PostCardServices _services;
    FeedState _state;
    FooterStatus _footer = FooterStatus::idle;
    int _spacer = 0;
};
