#pragma once

#include "models/post.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/profile/profile_tab_state.h"
#include "widgets/post/post_card_row.h"
#include "widgets/post/post_card_services.h"

#include <QList>

#include <functional>

// The rows of the own profile tab's list: the header, the tab bar, then the
// body of the chosen tab: the own posts or the liked posts as post cards, or
// the photo wall (the own posts with pictures, three square tiles a row, each
// the post's first picture); or the one view standing in for them (a spinner
// while loading, the error with a retry, the tab's empty notice).
class ProfileTabRows : public LazyListAdapter {
public:
    enum Kind { header, tabBar, loading, error, emptyPosts, emptyLikes, emptyPhotos, post, photos };
    enum class Tab { posts, likes, photos };
    static constexpr int photoColumns = 3;

    struct Actions {
        std::function<QWidget *()> buildHeader;
        std::function<void(QWidget *)> bindHeader;
        std::function<QWidget *()> buildTabBar;
        std::function<void(QWidget *)> bindTabBar;
        PostRowActions posts;
        PostRowActions likes;
        std::function<void(const Post &)> openPhoto;
        std::function<void(Tab)> retry;
    };

    explicit ProfileTabRows(Actions actions, PostCardServices services = PostCardServices::app());

    void setState(ProfileTabState state);
    void setTab(Tab tab) { _tab = tab; }
    Tab tab() const { return _tab; }
    const ProfileTabState &state() const { return _state; }
    // The own posts that carry pictures, in list order.
    QList<Post> photoPosts() const;

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

private:
    int bodyKind() const; // the stand-in's kind, or post / photos
    const QList<Post> &shownPosts() const;
    const QList<Post> &postsOf(Tab tab) const;

    Actions _actions;
    PostCardServices _services;
    ProfileTabState _state;
    Tab _tab = Tab::posts;
};
