#pragma once

#include <QJsonValue>

#include <optional>

// Optional record fields as JSON values: absent becomes null.
namespace JsonValues {

template<typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace JsonValues
