#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class PreferencesStore;

// Which stored session a clean-up ends: the one stored under a given token (a
// missing stored token is never it), or whatever is stored (a sign-out the user
// asked for, a session the server refused before anything else could start).
class SessionToEnd {
public:
    static SessionToEnd storedUnder(std::optional<QString> token) { return SessionToEnd(std::move(token), false); }
    static SessionToEnd whateverIsStored() { return SessionToEnd(std::nullopt, true); }

    bool matches(const std::optional<QString> &storedToken) const
    {
        return _any || (storedToken && storedToken == _token);
    }

private:
    SessionToEnd(std::optional<QString> token, bool any) : _token(std::move(token)), _any(any) {}

    std::optional<QString> _token;
    bool _any;
};

// The signed-in session as the preferences keep it: the access token and the
// user under three fixed keys. The session notifier writes them (the API
// client too, for a refreshed token); every way of ending a session removes
// them here, key by key in the order its caller gives, and stops as soon as
// the stored token is no longer the one being ended, because a sign-in may
// store a newer session while a removal is awaited.
//
// UI thread only. A thin handle: it shares the store and holds nothing else.
class StoredSession {
public:
    static const QString &accessTokenKey; // "access_token", kept in the secret store
    static const QString currentUserIdKey;
    static const QString currentUserJsonKey;

    struct Values {
        std::optional<QString> token;
        std::optional<QString> userId;   // the user's id in decimal
        std::optional<QString> userJson; // the user's JSON text
    };

    // Told of a key whose removal failed; the clean-up then goes on.
    using RemovalFailure = std::function<void(const QString &key, std::exception_ptr error)>;

    explicit StoredSession(std::shared_ptr<PreferencesStore> preferences);

    // Both throw PreferencesTypeError when a key holds another type than text.
    Values read() const;
    std::optional<QString> token() const;

    // Removes `keys` in order while `session` still matches the stored token,
    // read again before each key. Answers false when it stopped because it no
    // longer did. A failed removal is rethrown, unless `onFailure` is given.
    QCoro::Task<bool> removeKeys(QStringList keys, SessionToEnd session, RemovalFailure onFailure = {}) const;

private:
    std::shared_ptr<PreferencesStore> _preferences;
};
