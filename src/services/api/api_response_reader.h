#pragma once

#include "services/api/api_page.h"
#include "services/api/api_response.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>

// Reads a raw API answer into typed records once, at the edge of a service,
// so that its callers see either records or an unsuccessful answer, never a
// decoding error. The shapes:
//   record  the data is one JSON object, read by T::fromJson (or the reader given);
//   list    the data is a list of objects, or an object holding that list under
//           the first of `listKeys` whose value is not null (none: an empty list);
//   page    a list as above, with "has_more" (exactly true) and "total" (an
//           integer, when the answer carries one) from the same object.
// An unsuccessful answer, or a successful one without data, stays unsuccessful
// with the text apiFailureMessage gives it against the caller's fallback, and
// keeps its status, code and retry flag. Data that cannot be read (a value of
// another JSON type, a record reader that throws) gives an unsuccessful answer
// with the code `decodeFailedCode`, the fallback text and the answer's status,
// not retryable; the reason goes to the log. A readable answer gives a fresh
// successful answer holding the records, retryable false, nothing else set.
//
// Stateless; the *From functions are the throwing steps underneath, for
// callers whose own contract is to fail with the decoding error.
class ApiResponseReader {
public:
    ApiResponseReader() = delete;

    static const QString decodeFailedCode;

    template<typename T>
    using RecordReader = std::function<T(const QJsonObject &)>;

    template<typename T>
    static ApiResponse<T> record(const RawApiResponse &answer, const QString &fallback,
                                 const RecordReader<T> &read = &T::fromJson)
    {
        return decode<T>(answer, fallback, [&read](const QJsonValue &data) { return recordFrom<T>(data, read); });
    }

    template<typename T>
    static ApiResponse<QList<T>> list(const RawApiResponse &answer, const QString &fallback,
                                      const QStringList &listKeys = {}, const RecordReader<T> &read = &T::fromJson)
    {
        return decode<QList<T>>(answer, fallback,
                                [&](const QJsonValue &data) { return recordsFrom<T>(data, listKeys, read); });
    }

    template<typename T>
    static ApiResponse<ApiPage<T>> page(const RawApiResponse &answer, const QString &fallback,
                                        const QStringList &listKeys, const RecordReader<T> &read = &T::fromJson)
    {
        return decode<ApiPage<T>>(answer, fallback,
                                  [&](const QJsonValue &data) { return pageFrom<T>(data, listKeys, read); });
    }

    // The unsuccessful answer as callers show it: apiFailureMessage against the
    // fallback in place of its message, every other field kept.
    static RawApiResponse failure(const RawApiResponse &answer, const QString &fallback);

    // Throw ApiDataTypeError for a value of another JSON type, and whatever `read` throws.
    template<typename T>
    static T recordFrom(const QJsonValue &data, const RecordReader<T> &read = &T::fromJson)
    {
        return read(apiDataAs<QJsonObject>(data));
    }

    template<typename T>
    static QList<T> recordsFrom(const QJsonValue &data, const QStringList &listKeys = {},
                                const RecordReader<T> &read = &T::fromJson)
    {
        QList<T> records;
        const QJsonArray items = listIn(data, listKeys);
        records.reserve(items.size());
        for (const QJsonValue &item : items)
            records.append(recordFrom<T>(item, read));
        return records;
    }

    template<typename T>
    static ApiPage<T> pageFrom(const QJsonValue &data, const QStringList &listKeys,
                               const RecordReader<T> &read = &T::fromJson)
    {
        ApiPage<T> page;
        page.items = recordsFrom<T>(data, listKeys, read);
        std::tie(page.hasMore, page.total) = pageFacts(data);
        return page;
    }

private:
    template<typename T, typename Decode>
    static ApiResponse<T> decode(const RawApiResponse &answer, const QString &fallback, Decode &&decodeData)
    {
        if (!answer.success || !hasData(answer))
            return withoutData<T>(failure(answer, fallback));
        std::exception_ptr error;
        try {
            return ApiResponse<T>{true, decodeData(*answer.data), std::nullopt, std::nullopt, std::nullopt, false};
        } catch (const std::exception &) {
            error = std::current_exception();
        }
        return withoutData<T>(decodeFailure(answer, fallback, error));
    }

    template<typename T>
    static ApiResponse<T> withoutData(const RawApiResponse &failed)
    {
        return ApiResponse<T>{false, std::nullopt, failed.message, failed.statusCode, failed.code, failed.retryable};
    }

    static bool hasData(const RawApiResponse &answer);
    static RawApiResponse decodeFailure(const RawApiResponse &answer, const QString &fallback,
                                        const std::exception_ptr &error);
    static QJsonArray listIn(const QJsonValue &data, const QStringList &listKeys);
    static std::pair<bool, std::optional<qint64>> pageFacts(const QJsonValue &data);
};
