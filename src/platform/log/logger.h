#pragma once

#include <QString>

#include <functional>

// Named loggers with levels. Records go to one root listener; by default it
// prints "[" name "] " level ": " message, then " | " and the error when there is one.
enum class LogLevel { Finest, Finer, Fine, Config, Info, Warning, Severe, Shout };

QString logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::Info;
    QString loggerName;
    QString message;
    QString error; // empty when there is none
};

using LogListener = std::function<void(const LogRecord &record)>;

class Logger {
public:
    explicit Logger(QString name);

    const QString &name() const { return _name; }

    void log(LogLevel level, const QString &message, const QString &error = {}) const;
    void fine(const QString &message) const { log(LogLevel::Fine, message); }
    void info(const QString &message) const { log(LogLevel::Info, message); }
    void warning(const QString &message, const QString &error = {}) const { log(LogLevel::Warning, message, error); }
    void severe(const QString &message, const QString &error = {}) const { log(LogLevel::Severe, message, error); }

    // The root listener receives every record at or above the root level.
    static void setRootLevel(LogLevel level);
    static LogLevel rootLevel();
    static void setRootListener(LogListener listener);
    static void printRecord(const LogRecord &record);

private:
    QString _name;
};
