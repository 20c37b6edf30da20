#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// The demo communities, kept while the backend runs: the square's featured
// list and search, each community's page with members, posts and hot posts,
// joining (open, approval and invite-only communities), leaving, creating and
// disbanding, and the management of the community the demo account founded
// (join requests, announcements, roles, kicks and bans). Avatars and covers
// are full addresses of pictures the backend's storage serves. Paths of a
// community it does not answer (its group chat) go to the handlers installed
// before it, and so do post lists outside any community. `userJson` gives the
// user record of a demo user id.
void installDemoCommunities(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);
