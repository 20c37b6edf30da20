#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// Convention events in the cities of the timeline's chips, kept while the
// backend runs: the timeline by city and page, each event's detail with its
// pictures (served by the backend) and comments, following and unfollowing,
// the demo account's published and followed lists, and publishing and
// editing, which change what the lists show. `userJson` gives the user record
// of a demo user id.
void installDemoComic(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);
