#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// The demo account's timelines: a recommended timeline of 60 posts in pages
// of 20 (pictures, a video, quote threads up to four deep, one withdrawn
// quote) and a following timeline of the two followed users' posts; each
// post's detail, statistics, views and likes (kept while the backend runs). `userJson` gives the user record of a demo
// user id.
void installDemoFeed(FakeBackend &backend, std::function<QJsonObject(qint64)> userJson);
