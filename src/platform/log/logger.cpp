/*
 * Filters log records by level and hands those that pass to one process-wide listener. A Logger
 * holds just its name; level and listener sit in one shared root state, so changing either affects
 * every logger at once. The default listener formats a record as one line and passes it to
 * writeLogLine.
 */
#include "platform/log/logger.h"

#include "platform/log/log.h"

namespace {

struct RootState {
    LogLevel level = LogLevel::Info;
    LogListener listener = &Logger::printRecord;
};

RootState &root()
{
    // Built on the first call, so a logger used during static initialisation elsewhere finds it
    // ready.
    static RootState state;
    return state;
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Finest:
        return QStringLiteral("FINEST");
    case LogLevel::Finer:
        return QStringLiteral("FINER");
    case LogLevel::Fine:
        return QStringLiteral("FINE");
    case LogLevel::Config:
        return QStringLiteral("CONFIG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Severe:
        return QStringLiteral("SEVERE");
    case LogLevel::Shout:
        return QStringLiteral("SHOUT");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("INFO");
}

Logger::Logger(QString name) : _name(std::move(name)) {}

void Logger::log(LogLevel level, const QString &message, const QString &error) const
{
    // Relies on the enumerators being declared in rising severity: with the root at Info (4), Fine
    // (2) is dropped and Warning (5) passes.
    if (level < root().level || !root().listener)
        return;
    root().listener(LogRecord{level, _name, message, error});
}

void Logger::setRootLevel(LogLevel level)
{
    root().level = level;
}

LogLevel Logger::rootLevel()
{
    return root().level;
}

void Logger::setRootListener(LogListener listener)
{
    // An empty listener restores printing instead of silencing the loggers.
    root().listener = listener ? std::move(listener) : LogListener(&Logger::printRecord);
}

void Logger::printRecord(const LogRecord &record)
{
    QString line = QLatin1Char('[') + record.loggerName + QStringLiteral("] ") + logLevelName(record.level)
                   + QStringLiteral(": ") + record.message;
    if (!record.error.isEmpty())
        line += QStringLiteral(" | ") + record.error;
    writeLogLine(line);
}
