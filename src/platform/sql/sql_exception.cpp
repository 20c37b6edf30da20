/*
 * Keeps the message twice: as UTF-8 for what() and as QString for message().
 */
#include "platform/sql/sql_exception.h"

SqlException::SqlException(int code, const QString &message)
    : std::runtime_error(message.toStdString()), _code(code), _message(message)
{
}
