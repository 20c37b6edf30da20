#pragma once

#include <QJsonObject>

#include <functional>

class FakeBackend;
class RealtimeRoutes;

// The demo account's notifications, one or more of every kind (and a chat
// message notice the client must leave out), in two pages, kept while the
// backend runs: reading one marks it read and lowers the unread count.
// Times are minutes before the moment they are asked for.
void installDemoNotifications(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson);

// Once the client's real-time channel is up, a new comment notification
// arrives live a few seconds later (once per run).
void pushDemoLiveNotification(FakeBackend &backend, RealtimeRoutes &realtime,
                              std::function<QJsonObject(qint64)> userJson);
