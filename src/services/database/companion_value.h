#pragma once

#include "platform/sql/sql_value.h"

#include <QString>

#include <optional>

// One column of a companion: absent (not written: an insert takes the
// column's default, an update keeps the stored value), or present with a
// value or with NULL.
template<typename T>
class CompanionValue {
public:
    CompanionValue() = default;
    CompanionValue(T value) : _present(true), _value(std::move(value)) {}
    // Present; an empty optional means a present NULL.
    CompanionValue(std::optional<T> value) : _present(true), _value(std::move(value)) {}

    static CompanionValue absent() { return {}; }
    static CompanionValue null() { return CompanionValue(std::optional<T>()); }

    bool isPresent() const { return _present; }
    const std::optional<T> &value() const { return _value; }

    // What a write binds: nothing when absent, else the value or NULL.
    std::optional<SqlValue> toSql() const { return _present ? std::optional(SqlValue(_value)) : std::nullopt; }

    friend bool operator==(const CompanionValue &, const CompanionValue &) = default;

private:
    bool _present = false;
    std::optional<T> _value;
};

// The present values of a companion in column order (absent ones empty).
using CompanionValues = QList<std::optional<SqlValue>>;
