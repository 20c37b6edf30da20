#pragma once

#include <QString>

#include <stdexcept>

// What the preferences store throws. Callers log these by type name, so each
// kind of failure has its own type.

// The store could not be opened (its folder cannot be made, a damaged file
// cannot be moved out of the way).
class PreferencesOpenError : public std::runtime_error {
public:
    explicit PreferencesOpenError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// A change could not be kept; the store still holds what it held before.
class PreferencesWriteError : public std::runtime_error {
public:
    explicit PreferencesWriteError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// A key was read as another type than the one it holds, or a value was
// offered that the store cannot keep under that key.
class PreferencesTypeError : public std::runtime_error {
public:
    explicit PreferencesTypeError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The token was read before the secret store that keeps it was handed over
// (see PreferencesStore::tokenReady).
class PreferencesPendingError : public std::runtime_error {
public:
    explicit PreferencesPendingError(const QString &what) : std::runtime_error(what.toStdString()) {}
};
