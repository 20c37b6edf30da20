/*
 * Builds one message from the refused fields, such as "invalid data for messages_table: senderId:
 * required; status: NULL not allowed", and keeps the list for callers.
 */
#include "services/database/invalid_data_exception.h"

// The base class is initialised before the member, so the list is joined before it is moved from.
InvalidDataException::InvalidDataException(const QString &table, QStringList refusals)
    : std::runtime_error(
        (QStringLiteral("invalid data for ") + table + QStringLiteral(": ") + refusals.join(QStringLiteral("; ")))
            .toStdString()),
      _refusals(std::move(refusals))
{
}
