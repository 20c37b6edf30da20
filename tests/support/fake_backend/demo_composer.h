#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;

// What the demo account's composer needs: uploaded pictures are kept in
// memory and served again under "/media/" (so a published post shows the
// pictures the user picked), and a created post comes back whole, written by
// the demo user with its pictures, audience and identity.
void installDemoComposer(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);
