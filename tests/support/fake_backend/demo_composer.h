#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class FakeBackend;

// What the demo account's composer needs beyond the demo uploads (which the
// own profile's demo keeps and serves): a created post comes back whole,
// written by the demo user with its pictures, audience and identity, and
// handed with its text to `written` (the topics count it).
void installDemoComposer(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson,
                         std::function<void(const QString &content)> written);
