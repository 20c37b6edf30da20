#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// What the profiles of the demo world show beyond the plain user records:
// covers, identity badges, each user's own posts and the posts they liked,
// and the demo account's identity applications with the roles on offer.
// `userJson` gives the user record of a demo user id; ids from 1 to
// `userCount` exist.
void installDemoProfiles(FakeBackend &backend, qint64 userCount, std::function<QJsonObject(qint64)> userJson);
