#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// The demo account's friends, friend requests and blocked users, kept while
// the backend runs: accepting a request makes a friend, rejecting or
// withdrawing removes it, sending one adds it, removing a friend ends the
// friendship, blocking and unblocking change the block list. The relation
// with any user and anyone's friend count are answered from the same state.
// `userJson` gives the user record of a demo user id.
void installDemoSocialGraph(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);
