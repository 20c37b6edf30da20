#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the preferences keep of one account besides its session keys (those
// are StoredSession's): its unfinished post, text and picture paths, and the
// mirrors of its notification switches, which the next account to sign in on
// this machine would otherwise start with. Without a known user only the
// mirrors can be named.
class AccountFootprint {
public:
    static QStringList preferenceKeys(std::optional<qint64> userId);
};
