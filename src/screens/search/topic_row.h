#pragma once

#include "models/topic.h"
#include "screens/search/tap_row.h"

class ElidedLabel;
class PlainLabel;
class TopicFollowButton;

// One topic in a discovery list: "#" and the name in bold, the description
// when there is one, the counts, and the follow button at the right. A tap
// opens the topic's posts. Recycled rows rebind another topic. A follow or
// unfollow of the shown topic, from this row or another, shows at once.
class TopicRow : public TapRow {
    Q_OBJECT
public:
    explicit TopicRow(QWidget *parent = nullptr);

    void bind(const Topic &topic);
    TopicFollowButton *followButton() const { return _follow; }
    QString countsText() const;

private:
    ElidedLabel *_name;
    ElidedLabel *_description;
    PlainLabel *_counts;
    qint64 _topicId = 0;
    TopicFollowButton *_follow;
};
