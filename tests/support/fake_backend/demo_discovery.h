#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class FakeBackend;

// What the demo account finds in the search tab: posts, people and
// convention events to search (ten posts a page), user and topic
// suggestions, trending topics with descriptions and colours that can be
// followed and unfollowed while the backend runs, the account's followed
// and used topics, people to befriend and a search history that keeps what
// is searched and can be cleared. `userJson` gives the record of a demo user id
// (1 to 11). Returns the step that counts a post just written, with its text,
// in the topics it names.
std::function<void(const QString &)> installDemoDiscovery(FakeBackend &backend,
                                                          std::function<QJsonObject(qint64)> userJson);
