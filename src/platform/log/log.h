#pragma once

#include <QString>

#include <functional>

// Console logging. Every line goes through one writer so that tests can read
// what was printed (and prove that a secret never was).
using LogSink = std::function<void(const QString &line)>;

// "[Tag] message" on stderr.
void logLine(const QString &tag, const QString &message);

// Writes one finished line (without the newline) to the current sink.
void writeLogLine(const QString &line);

// Replaces where lines go; an empty sink restores stderr. Returns the previous sink.
LogSink setLogSink(LogSink sink);
