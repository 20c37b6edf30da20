#pragma once

#include "models/comic_event.h"
#include "models/post.h"
#include "models/topic.h"
#include "models/user.h"
#include "platform/ui/lists/lazy_list_adapter.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The rows of one result tab of the search. The search has two sections,
// each with its own answer: what the global search found and the matching
// topics. "全部" holds them in the order their answers came, so a late answer
// only adds rows below: the found users under a "用户" heading and a divider,
// the posts under "帖子" and the events under "漫展", and the topics under a
// "话题" heading, each part only when it has rows. The other tabs hold their
// one kind of found row, or a centred line saying there is no match. A
// section still waiting shows a spinner row, a failed one its failure with
// "重试", in its place.
class SectionStatusRow;

class SearchResultRows : public LazyListAdapter {
public:
    enum class Tab { all, users, events, posts };
    enum Kind { heading, user, divider, post, event, noMatch, topic, status };

    struct Actions {
        std::function<void(const User &)> openUser;
        std::function<void(const Post &)> openPost;
        std::function<void(const Post &)> like;
        std::function<void()> retryFound;
        std::function<void()> retryTopics;
    };
    // Where one section's answer stands. A retry keeps the failure while it
    // runs, so the section keeps its place.
    struct Section {
        bool pending = false;
        std::optional<QString> failure{};
        bool retryable = true;

        bool answered() const { return !pending && !failure; }
    };
    struct Content {
        QList<User> users;
        QList<Post> posts;
        QList<ComicEvent> events;
        QList<Topic> topics;
        Section found{};
        Section topicsSection{};
        bool topicsFirst = false; // the topics' answer came before the search's

        bool isEmpty() const { return users.isEmpty() && posts.isEmpty() && events.isEmpty() && topics.isEmpty(); }
        bool foundNothing() const { return users.isEmpty() && posts.isEmpty() && events.isEmpty(); }
        // The topics section has rows to show: topics, or its failure.
        bool topicsShow() const { return !topics.isEmpty() || topicsSection.failure.has_value(); }
    };

    SearchResultRows(Tab tab, Actions actions) : _tab(tab), _actions(std::move(actions)) {}

    void setContent(const Content *content);

    int count() const override { return static_cast<int>(_rows.size()); }
    int kindOf(int index) const override { return _rows.at(index).kind; }
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

private:
    void addFound(const Content &content);
    void addTopics(const Content &content);
    enum { foundStatus, topicsStatus };
    void bindStatus(SectionStatusRow *row, int which) const;

    struct Row {
        Kind kind;
        int item = 0; // index into the content's list of that kind; for a status row, which section
        QString text{};
    };

    Tab _tab;
    Actions _actions;
    const Content *_content = nullptr;
    std::vector<Row> _rows;
};
