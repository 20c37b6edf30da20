/*
 * Swaps the log sink for one that collects lines, puts the old one back at the end, and opens a
 * preferences store on files that go with the object.
 */
#pragma once

#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"
#include "support/prompt_preference_writes.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A preferences store in a temporary folder, and the log lines printed while
// the fixture lives.
class TempPreferences {
public:
    TempPreferences()
    {
        // The sink captures `this`, so the destructor must restore the old one before `log` is
        // destroyed.
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    ~TempPreferences() { setLogSink(_previousSink); }

    // The file names are fixed, so each call opens the same two files.
    std::shared_ptr<PreferencesStore> open()
    {
        return testing_support::await(
            PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                   std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))),
                                   testing_support::promptPreferenceWrites()));
    }

    QStringList linesContaining(const QString &text) const { return log.filter(text); }

    QTemporaryDir dir;
    QStringList log;

private:
    LogSink _previousSink;
};
