/*
 * Formats, classifies and hashes a failed send.
 */
#include "realtime/models/send_failure.h"

#include <QHashFunctions>

namespace realtime {

QString SendFailure::toString() const
{
    return QStringLiteral("SendFailure(clientMsgId: %1, status: %2, code: %3, retryable: %4)")
        .arg(clientMsgId, QString::number(status), code.value_or(QStringLiteral("null")),
             retryable ? QStringLiteral("true") : QStringLiteral("false"));
}

bool SendFailure::isFinal() const
{
    // An absent code becomes empty text, which matches neither name, so the status alone decides.
    // A status of 400 with "CONVERSATION_NOT_FOUND" is final through the suffix, 500 without a
    // code is not.
    const QString what = code.value_or(QString());
    return status == 403 || status == 404 || what == QLatin1String("FORBIDDEN")
           || what.endsWith(QLatin1String("NOT_FOUND"));
}

size_t qHash(const SendFailure &failure, size_t seed)
{
    // has_value keeps an absent code apart from an empty one, as operator== does.
    return qHashMulti(seed, failure.clientMsgId, failure.status, failure.code.value_or(QString()),
                      failure.code.has_value(), failure.retryable, failure.message);
}

} // namespace realtime
