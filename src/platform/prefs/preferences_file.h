#pragma once

#include "platform/prefs/preference_value.h"

#include <QString>

// The preferences as one JSON file: {"format": 1, "values": {key: tagged value}}.
class PreferencesFile {
public:
    explicit PreferencesFile(QString path);

    const QString &path() const { return _path; }

    // A missing file is an empty store. A file that cannot be read or is not
    // a well-formed preferences file is renamed aside (kept for inspection),
    // logged, and also gives an empty store. Throws PreferencesOpenError when
    // the folder cannot be made or a damaged file cannot be moved away.
    PreferenceMap load() const;

    // Replaces the whole file at once: after a failure (PreferencesWriteError)
    // the previous file is still there, unchanged.
    void save(const PreferenceMap &values) const;

private:
    void ensureFolder() const;
    void moveAside(const QString &reason) const;
    QString asideName() const;

    QString _path;
};
