#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

// Records the toolkit's messages that mean the program did something wrong
// (an object given a parent in another thread, painting on a device that is
// gone or was never made, a connection to a signal that does not exist) while
// every message still reaches the handler installed before. Each fault is also
// written to `log` (when given) as it comes, among the actions that led to it.
// Installed for the life of the object; any thread may log.
class FaultMessages {
public:
    explicit FaultMessages(std::FILE *log = nullptr) : _log(log)
    {
        _current = this;
        _previous = qInstallMessageHandler(&FaultMessages::handle);
    }
    ~FaultMessages()
    {
        qInstallMessageHandler(_previous);
        _current = nullptr;
    }
    FaultMessages(const FaultMessages &) = delete;
    FaultMessages &operator=(const FaultMessages &) = delete;

    // True for a message that reports a fault of the program, not of its surroundings.
    static bool isFault(QtMsgType type, const QString &message)
    {
        if (type == QtFatalMsg)
            return true;
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return false;
        static const QStringList faults{
            QStringLiteral("in a different thread"),
            QStringLiteral("owned by a different thread"),
            QStringLiteral("from another thread"),
            QStringLiteral("Timers can only be used with threads started with QThread"),
            QStringLiteral("Timers cannot have negative intervals"),
            QStringLiteral("QThread: Destroyed while thread is still running"),
            QStringLiteral("not safe to use pixmaps outside the GUI thread"),
            QStringLiteral("No such signal"),
            QStringLiteral("No such slot"),
            QStringLiteral("No such method"),
            QStringLiteral("QObject::connect: Cannot connect"),
            QStringLiteral("Cannot queue arguments of type"),
            QStringLiteral("Unexpected nullptr parameter"),
            QStringLiteral("invalid nullptr parameter"),
            QStringLiteral("Unexpected null receiver"),
            QStringLiteral("QPainter::"),
            QStringLiteral("Recursive repaint detected"),
            QStringLiteral("It is dangerous to leave painters active"),
            QStringLiteral("called with active painter"),
            QStringLiteral("Attempting to add QLayout"),
            QStringLiteral("Attempting to set QLayout"),
            QStringLiteral("Negative sizes"),
        };
        for (const QString &fault : faults)
            if (message.contains(fault))
                return true;
        return false;
    }

    QStringList faults() const
    {
        QMutexLocker lock(&_mutex);
        return _faults;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (FaultMessages *self = _current; self && isFault(type, message)) {
            QMutexLocker lock(&self->_mutex);
            self->_faults.append(message);
            if (self->_log) {
                std::fprintf(self->_log, "fault message: %s\n", qPrintable(message));
                std::fflush(self->_log);
            }
        }
        if (_previous)
            _previous(type, context, message);
    }

    static inline FaultMessages *_current = nullptr;
    static inline QtMessageHandler _previous = nullptr;
    std::FILE *_log;
    mutable QMutex _mutex;
    QStringList _faults;
};
