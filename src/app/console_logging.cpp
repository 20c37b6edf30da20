/*
 * Routes the named loggers and Qt's own messages into the same log output, with the root level set
 * to its finest.
 */
#include "app/console_logging.h"

#include "platform/log/log.h"
#include "platform/log/logger.h"

#include <QtGlobal>

namespace {

void printToolkitMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Ordered by QtMsgType's values, where info is 4 and comes after fatal; a value outside 0 to 4
    // prints as "message".
    static const char *const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
    const int index = int(type);
    writeLogLine(QStringLiteral("[Qt] ") + QLatin1String(index >= 0 && index < 5 ? kinds[index] : "message")
                 + QStringLiteral(": ") + message);
}

} // namespace

void installConsoleLogging()
{
    Logger::setRootLevel(LogLevel::Finest);
    Logger::setRootListener(&Logger::printRecord);
    qInstallMessageHandler(printToolkitMessage);
}
