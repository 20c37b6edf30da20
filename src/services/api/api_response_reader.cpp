/*
 * Supplies the untyped steps under the header's templates: whether there is data, where its list
 * sits, what its paging fields say and how the two kinds of failure are built. decode asks hasData
 * first and sends refused or empty answers through failure; an exception thrown while reading the
 * data ends in decodeFailure.
 */
#include "services/api/api_response_reader.h"

#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_failure_message.h"

const QString ApiResponseReader::decodeFailedCode = QStringLiteral("RESPONSE_DECODE_FAILED");

bool ApiResponseReader::hasData(const RawApiResponse &answer)
{
    return answer.data && !answer.data->isNull() && !answer.data->isUndefined();
}

RawApiResponse ApiResponseReader::failure(const RawApiResponse &answer, const QString &fallback)
{
    return RawApiResponse{false,       std::nullopt,    apiFailureMessage(answer, fallback), answer.statusCode,
                          answer.code, answer.retryable};
}

// Unlike failure, this drops the answer's own message and code, because the answer reported
// success and the fault lies in reading it. The exception's text goes to the log only.
RawApiResponse ApiResponseReader::decodeFailure(const RawApiResponse &answer, const QString &fallback,
                                                const std::exception_ptr &error)
{
    logLine(QStringLiteral("ApiResponseReader"), QStringLiteral("answer not readable (errorType=")
                                                     + errorTypeName(error) + QStringLiteral("): ")
                                                     + exceptionText(error));
    return RawApiResponse{false, std::nullopt, fallback, answer.statusCode, decodeFailedCode, false};
}

QJsonArray ApiResponseReader::listIn(const QJsonValue &data, const QStringList &listKeys)
{
    if (listKeys.isEmpty() || data.isArray())
        return apiDataAs<QJsonArray>(data);
    const QJsonObject holder = apiDataAs<QJsonObject>(data);
    // The first non-null value decides even when it is no list. With the keys a and b, {"a": null,
    // "b": []} gives the empty list under b, but {"a": 5, "b": []} throws.
    for (const QString &key : listKeys) {
        const QJsonValue list = holder.value(key);
        if (!list.isNull() && !list.isUndefined())
            return apiDataAs<QJsonArray>(list);
    }
    return {};
}

std::pair<bool, std::optional<qint64>> ApiResponseReader::pageFacts(const QJsonValue &data)
{
    if (!data.isObject())
        return {false, std::nullopt};
    const QJsonObject page = data.toObject();
    return {LenientJson::isTrue(page.value(QLatin1String("has_more"))),
            LenientJson::toOptionalInt(page.value(QLatin1String("total")))};
}
