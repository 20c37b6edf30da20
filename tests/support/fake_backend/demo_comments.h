#pragma once

#include <QJsonObject>
#include <QList>

#include <functional>

class FakeBackend;

// Comments under the demo posts, kept while the backend runs: pages of
// top-level comments with their totals, reply threads paged ten at a time,
// and the demo account's new comments, replies, deletions and likes.
// `userJson` gives the user record of a demo user id.
void installDemoComments(FakeBackend &backend, qint64 demoUserId, const QList<qint64> &postIds,
                         std::function<QJsonObject(qint64)> userJson);
