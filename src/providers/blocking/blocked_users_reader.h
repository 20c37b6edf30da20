#pragma once

#include "models/user.h"

#include <QJsonValue>
#include <QList>

// The users of a blocked-users answer: a list (or its JSON text), or a map
// holding it under "blocked_users", "blocks" or "users"; an element is a
// user map or a map whose "user" entry is one; other elements are skipped.
// A map without any of the keys gives no users. Throws ApiDataTypeError when
// the value found is not a list, JsonTypeError for a mistyped user field.
QList<User> readBlockedUsers(const QJsonValue &data);
