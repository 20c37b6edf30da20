#pragma once

#include "models/topic.h"

#include <QPushButton>

#include <qcorotask.h>

// The follow button of a topic row: "已关注" with a neutral outline while
// the topic is followed, "关注" in the accent colour otherwise. It keeps its
// own copy of the topic and takes the new state (and follower count) only
// once the server agreed, and then announces it to every list showing the
// topic; a refusal or failure changes nothing and shows nothing.
class TopicFollowButton : public QPushButton {
    Q_OBJECT
public:
    explicit TopicFollowButton(QWidget *parent = nullptr);

    void setTopic(const Topic &topic);
    const Topic &topic() const { return _topic; }

    QCoro::Task<> toggle();

private:
    void applyLook();

    Topic _topic;
};
