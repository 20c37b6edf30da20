#include "realtime/models/send_failure.h"

#include <QHashFunctions>

namespace realtime {

QString SendFailure::toString() const
{
    return QStringLiteral("SendFailure(clientMsgId: %1, status: %2, code: %3, retryable: %4)")
        .arg(clientMsgId, QString::number(status), code.value_or(QStringLiteral("null")),
             retryable ? QStringLiteral("true") : QStringLiteral("false"));
}

size_t qHash(const SendFailure &failure, size_t seed)
{
    return qHashMulti(seed, failure.clientMsgId, failure.status, failure.code.value_or(QString()),
                      failure.code.has_value(), failure.retryable, failure.message);
}

} // namespace realtime
