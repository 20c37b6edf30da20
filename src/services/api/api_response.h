#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>
#include <type_traits>

// A successful answer whose body is not of the JSON type the caller asked for.
class ApiDataTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template<typename T>
T apiDataAs(const QJsonValue &value)
{
    if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!value.isObject())
            throw ApiDataTypeError("ApiDataTypeError: expected a JSON object");
        return value.toObject();
    } else {
        static_assert(std::is_same_v<T, QJsonArray>, "ApiResponse data is a JSON object, list or value");
        if (!value.isArray())
            throw ApiDataTypeError("ApiDataTypeError: expected a JSON list");
        return value.toArray();
    }
}

// The result of every API call. Built once and never changed: the same value
// may be handed to several callers at once.
template<typename T>
struct ApiResponse {
    bool success = false;
    std::optional<T> data;
    std::optional<QString> message;
    std::optional<int> statusCode;
    std::optional<QString> code;
    std::optional<bool> retryable;

    // The same result with its data read as T; throws ApiDataTypeError when
    // present data has another type.
    template<typename U>
    static ApiResponse<T> from(const ApiResponse<U> &other)
    {
        ApiResponse<T> converted{other.success,    std::nullopt, other.message,
                                 other.statusCode, other.code,   other.retryable};
        if (other.data)
            converted.data = apiDataAs<T>(QJsonValue(*other.data));
        return converted;
    }
};

// What the manager and the client pass around before a caller names its type.
using RawApiResponse = ApiResponse<QJsonValue>;
