/*
 * Runs one save at a time and gathers the changes made meanwhile into the next. changed() hands
 * out _next, schedule() picks a timer or a queued call, and startWrite() turns _next into
 * _underWay and gives the save to the worker. finishWrite() then settles the waiters on the
 * owner's thread and schedules again if something changed. flush() does the same work in place,
 * without the event loop.
 */
#include "platform/prefs/preferences_writer.h"

#include "platform/log/exception_description.h"
#include "platform/log/log.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString writerTag = QStringLiteral("Prefs");

// Returns the failure as a value, so it can cross from the worker to the owner's thread and reach
// the waiters with its type intact.
std::exception_ptr save(const PreferencesFile &file, const PreferenceMap &values)
{
    try {
        file.save(values);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

PreferencesWriter::PreferencesWriter(PreferencesFile file, std::function<PreferenceMap()> current, Timing timing)
    : _file(std::move(file)), _current(std::move(current)), _timing(timing)
{
    _worker.setMaxThreadCount(1);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, &_context, [this] {
            // Set before flush(), so that a change made while it runs is written at once too.
            _quitting = true;
            flush();
        });
    }
}

PreferencesWriter::~PreferencesWriter()
{
    flush();
}

Pending<void> PreferencesWriter::changed()
{
    _dirty = true;
    _changedSinceWrite = true;
    // Copied before flush(), which replaces _next; read afterwards, it would belong to a write
    // nobody has asked for yet.
    Pending<void> written = _next;
    if (_quitting)
        flush();
    else
        schedule();
    return written;
}

void PreferencesWriter::schedule()
{
    // Nothing to arm: a queued or timed write reads the latest values when it starts, and
    // finishWrite() schedules again for changes made during a write.
    if (_writeUnderWay != 0 || _writeQueued || _timer.isActive())
        return;
    const qint64 interval = _timing.interval.count();
    // With a 250 ms interval, a write begun 100 ms ago gives a wait of 150; one begun 400 ms ago
    // gives -150, clamped to 0. Before the first write a full interval counts as passed, so the
    // wait is 0.
    const qint64 sinceLast = _lastWriteStartMs ? _timing.clock->nowMs() - *_lastWriteStartMs : interval;
    const qint64 wait = std::clamp<qint64>(interval - sinceLast, 0, interval); // a clock set back waits one interval
    if (wait > 0) {
        _timer = _timing.clock->singleShot(std::chrono::milliseconds(wait), &_context, [this] { startWrite(); });
        return;
    }
    // Still on a later turn: the rest of this turn's changes go into the same write.
    _writeQueued = true;
    QMetaObject::invokeMethod(
        &_context,
        [this] {
        _writeQueued = false;
        startWrite();
        },
        Qt::QueuedConnection);
}

void PreferencesWriter::startWrite()
{
    _timer.cancel();
    // A queued call cannot be cancelled as the timer can, so it may arrive after flush() has
    // already written everything.
    if (!_dirty || _writeUnderWay != 0)
        return;
    _dirty = false;
    _changedSinceWrite = false;
    _underWay = std::exchange(_next, Pending<void>());
    _writeUnderWay = ++_fileWrites;
    _lastWriteStartMs = _timing.clock->nowMs();
    QObject *context = &_context;
    // _current() runs here, on the owner's thread, while the captures are made; the worker gets
    // its own copies of the file and the values.
    _underWayResult =
        QtConcurrent::run(&_worker, [this, context, file = _file, values = _current(), write = _writeUnderWay] {
            std::exception_ptr failure = save(file, values);
            // The writer waits for this job before it goes, so `this` is alive while the context is.
            QMetaObject::invokeMethod(
                context, [this, write, failure] { finishWrite(write, failure); }, Qt::QueuedConnection);
            // Returned as well as posted: flush() takes it from the future, as it cannot wait for
            // the event loop.
            return failure;
        });
}

void PreferencesWriter::finishWrite(quint64 write, std::exception_ptr failure)
{
    if (write != _writeUnderWay)
        return; // flush() already took this answer
    _writeUnderWay = 0;
    settle(std::exchange(_underWay, Pending<void>()), failure);
    // Tests this flag and not _dirty, which a failure sets again; otherwise a failing disk would
    // be retried every interval without end.
    if (_changedSinceWrite)
        schedule();
}

void PreferencesWriter::flush()
{
    if (_writeUnderWay != 0) {
        // Blocks until the worker is done. The answer it also posted arrives later with an
        // outdated number and is ignored.
        const std::exception_ptr failure = _underWayResult.result();
        finishWrite(_writeUnderWay, failure);
    }
    // finishWrite() may just have armed the timer for changes that the write below takes along.
    _timer.cancel();
    if (!_dirty)
        return;
    _dirty = false;
    _changedSinceWrite = false;
    Pending<void> waiters = std::exchange(_next, Pending<void>());
    ++_fileWrites;
    _lastWriteStartMs = _timing.clock->nowMs();
    settle(waiters, save(_file, _current()));
}

void PreferencesWriter::settle(Pending<void> waiters, std::exception_ptr failure)
{
    if (!failure) {
        _reportedFailure.clear();
        waiters.complete();
        return;
    }
    _dirty = true;
    const QString cause = exceptionText(failure);
    if (cause != _reportedFailure) {
        _reportedFailure = cause;
        logLine(writerTag, QStringLiteral("preferences not written (%1); they stay in memory and go out with the next "
                                          "change")
                               .arg(cause));
    }
    waiters.fail(failure);
}
