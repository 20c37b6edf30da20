#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// The demo account's own profile, kept while the backend runs: its record
// (with a cover) read and changed through "/auth/profile", its own posts and
// liked posts, and picture uploads that the backend stores and serves again,
// so a new avatar or cover shows after it was confirmed. `userJson` gives the
// user record of a demo user id.
void installDemoOwnProfile(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);
