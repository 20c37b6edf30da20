/*
 * Sends log lines to one process-wide sink, or to stderr while none is set. logLine adds the tag
 * and hands over to writeLogLine; setLogSink returns the sink it replaces, so a caller can put it
 * back.
 */
#include "platform/log/log.h"

#include <cstdio>

namespace {

LogSink &currentSink()
{
    static LogSink sink;
    return sink;
}

void writeToStderr(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

void writeLogLine(const QString &line)
{
    if (const LogSink &sink = currentSink())
        sink(line);
    else
        writeToStderr(line);
}

LogSink setLogSink(LogSink sink)
{
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void logLine(const QString &tag, const QString &message)
{
    writeLogLine(QLatin1Char('[') + tag + QStringLiteral("] ") + message);
}
