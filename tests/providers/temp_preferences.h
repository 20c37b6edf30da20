#pragma once

#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A preferences store in a temporary folder, and the log lines printed while
// the fixture lives.
class TempPreferences {
public:
    TempPreferences()
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    ~TempPreferences() { setLogSink(_previousSink); }

    std::shared_ptr<PreferencesStore> open()
    {
        return testing_support::await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                                             std::make_shared<FileSecretStore>(
                                                                 dir.filePath(QStringLiteral("secrets.json")))));
    }

    QStringList linesContaining(const QString &text) const { return log.filter(text); }

    QTemporaryDir dir;
    QStringList log;

private:
    LogSink _previousSink;
};
