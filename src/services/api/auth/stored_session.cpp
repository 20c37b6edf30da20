/*
 * Reads the session's entries from the shared preferences and removes them one at a time,
 * comparing the stored token with the session to end before each removal.
 */
#include "services/api/auth/stored_session.h"

#include "platform/prefs/preferences_store.h"

// Bound to the store's own name for the key, so the two can never differ.
const QString &StoredSession::accessTokenKey = PreferencesStore::accessTokenKey;
const QString StoredSession::currentUserIdKey = QStringLiteral("current_user_id");
const QString StoredSession::currentUserJsonKey = QStringLiteral("current_user_json");

StoredSession::StoredSession(std::shared_ptr<PreferencesStore> preferences) : _preferences(std::move(preferences)) {}

StoredSession::Values StoredSession::read() const
{
    return Values{_preferences->getString(accessTokenKey), _preferences->getString(currentUserIdKey),
                  _preferences->getString(currentUserJsonKey)};
}

std::optional<QString> StoredSession::token() const
{
    return _preferences->getString(accessTokenKey);
}

QCoro::Task<bool> StoredSession::removeKeys(QStringList keys, SessionToEnd session, RemovalFailure onFailure) const
{
    // The local copy keeps the store alive across the awaits even if this handle is destroyed
    // meanwhile; no member is used after this line.
    const std::shared_ptr<PreferencesStore> preferences = _preferences;
    for (const QString &key : std::as_const(keys)) {
        // A session named by its token stops matching once the access token itself is removed, so
        // that key belongs last in the list: put first, it makes the next round answer false with
        // the other keys still stored.
        if (!session.matches(preferences->getString(accessTokenKey)))
            co_return false;
        std::exception_ptr failure;
        try {
            QCoro::Task<> removing = preferences->remove(key);
            co_await std::move(removing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        if (!onFailure)
            std::rethrow_exception(failure);
        onFailure(key, failure);
    }
    co_return true;
}
