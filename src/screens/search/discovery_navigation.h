#pragma once

#include "models/post.h"
#include "models/user.h"

#include <QString>

class QWidget;

// Opening what a discovery screen shows, by the route table's names, on the
// navigator that holds `from`. Nothing happens outside a navigator.
namespace DiscoveryNavigation {

void openTopic(QWidget *from, const QString &topicName);
void openUser(QWidget *from, const User &user);
void openPost(QWidget *from, qint64 postId);
void openRoute(QWidget *from, const QString &routeName);
// The list of trending topics, a page outside the route table.
void openTrendingTopics(QWidget *from);

} // namespace DiscoveryNavigation
