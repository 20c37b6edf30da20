#pragma once

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/prefs/preference_value.h"
#include "platform/prefs/preferences_file.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// Keeps the preferences file in step with the values in memory without
// making the UI thread wait for the disk. A change marks the file dirty; the
// file is then rewritten with the latest values on a worker thread, at most
// once per interval: a change after a quiet interval is written on the next
// turn of the event loop, later ones wait until the interval since the last
// write has passed, so a burst of changes costs one or two writes.
//
// Everyone who changed something before a write began hears when that write
// is on disk, or why it is not (PreferencesWriteError). A failed write leaves
// the values dirty: they go out again with the next change or at quit. Each
// cause of failure is printed once until a write succeeds.
//
// When the application is about to quit, what is pending is written at once,
// on the UI thread, and every later change is written at once too (no event
// loop is left to run a later write). Destroying the writer does the same.
//
// Belongs to the thread that made it; only the file's save runs on the worker.
class PreferencesWriter {
public:
    static constexpr std::chrono::milliseconds defaultInterval{250};

    struct Timing {
        Clock *clock = &Clock::system();
        std::chrono::milliseconds interval = defaultInterval;
    };

    // `current` gives the values to write; it is read on this thread when a write begins.
    PreferencesWriter(PreferencesFile file, std::function<PreferenceMap()> current, Timing timing);
    ~PreferencesWriter();

    PreferencesWriter(const PreferencesWriter &) = delete;
    PreferencesWriter &operator=(const PreferencesWriter &) = delete;

    // Marks the values changed. The result completes when a write that holds
    // this change is on disk, or fails with that write's error.
    Pending<void> changed();

    // Writes what is pending now, on this thread, after any write under way.
    void flush();

    // How many times the file has been written since the writer was made.
    quint64 fileWrites() const { return _fileWrites; }

private:
    void schedule();
    void startWrite();
    void finishWrite(quint64 write, std::exception_ptr failure);
    void settle(Pending<void> waiters, std::exception_ptr failure);

    PreferencesFile _file;
    std::function<PreferenceMap()> _current;
    Timing _timing;

    QObject _context; // receives the worker's answers and the quit signal; dies with the writer
    QThreadPool _worker;

    bool _dirty = false;             // the file lags memory
    bool _changedSinceWrite = false; // someone waits on _next
    bool _writeQueued = false;       // a write is posted to the next turn
    bool _quitting = false;
    TimerHandle _timer;
    std::optional<qint64> _lastWriteStartMs;
    Pending<void> _next; // completes with the next write

    quint64 _fileWrites = 0;
    quint64 _writeUnderWay = 0; // the number of the write on the worker, 0 when none
    Pending<void> _underWay;
    QFuture<std::exception_ptr> _underWayResult;
    QString _reportedFailure;
};
