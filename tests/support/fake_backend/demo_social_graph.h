#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// The demo account's friends, friend requests and blocked users, kept while
// the backend runs: accepting a request makes a friend, rejecting or
// withdrawing removes it, blocking and unblocking change the block list.
// `userJson` gives the user record of a demo user id.
void installDemoSocialGraph(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);
