#pragma once

#include "models/comic_event.h"
#include "models/post.h"
#include "models/topic.h"
#include "models/user.h"
#include "platform/ui/lists/lazy_list_adapter.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// The rows of one result tab of the search: "全部" holds the matching topics
// under a "话题" heading and a divider, the users under "用户" and a divider,
// the posts under "帖子" and the events under "漫展", each section only when
// it has rows; the other tabs hold their one kind of row, or a centred line
// saying there is no match.
class SearchResultRows : public LazyListAdapter {
public:
    enum class Tab { all, users, events, posts };
    enum Kind { heading, user, divider, post, event, noMatch, topic };

    struct Actions {
        std::function<void(const User &)> openUser;
        std::function<void(const Post &)> openPost;
        std::function<void(const Post &)> like;
    };
    struct Content {
        QList<User> users;
        QList<Post> posts;
        QList<ComicEvent> events;
        QList<Topic> topics;

        bool isEmpty() const { return users.isEmpty() && posts.isEmpty() && events.isEmpty() && topics.isEmpty(); }
    };

    SearchResultRows(Tab tab, Actions actions) : _tab(tab), _actions(std::move(actions)) {}

    void setContent(const Content *content);

    int count() const override { return static_cast<int>(_rows.size()); }
    int kindOf(int index) const override { return _rows.at(index).kind; }
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

private:
    struct Row {
        Kind kind;
        int item = 0; // index into the content's list of that kind
        QString text{};
    };

    Tab _tab;
    Actions _actions;
    const Content *_content = nullptr;
    std::vector<Row> _rows;
};
