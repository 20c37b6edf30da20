#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>
#include <variant>

struct sqlite3_value;

// One SQLite value with its storage class: NULL, INTEGER, REAL, TEXT or BLOB.
// Used both for bound parameters and for values read back from rows.
class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(qint64 value) : _value(value) {}
    SqlValue(int value) : _value(qint64(value)) {}
    SqlValue(double value) : _value(value) {}
    SqlValue(const QString &value) : _value(value) {}
    SqlValue(const char *utf8) : _value(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray &blob) : _value(blob) {}
    // Booleans are stored as 0 or 1. Only a real bool converts, so that a
    // stray pointer never turns into a number.
    template<std::same_as<bool> B>
    SqlValue(B value) : _value(qint64(value ? 1 : 0))
    {
    }
    // An absent optional binds NULL.
    template<typename T>
    SqlValue(const std::optional<T> &value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    // A copy of a value SQLite hands out (a column of the current row, a
    // function's argument); it is read before SQLite reuses the value.
    static SqlValue fromSqlite(sqlite3_value *value);

    Type type() const { return Type(_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Typed reads refuse NULL and values of another storage class (an
    // INTEGER reads as a double, nothing else converts) with SqlException,
    // so a reader never invents a value the row does not hold.
    qint64 toInt64() const;
    double toDouble() const;
    bool toBool() const;
    QString toText() const;
    QByteArray toBlob() const;

    // The same reads, with NULL giving an absent value.
    std::optional<qint64> toOptionalInt64() const;
    std::optional<double> toOptionalDouble() const;
    std::optional<bool> toOptionalBool() const;
    std::optional<QString> toOptionalText() const;

    // Plain text for logs and record printing: null, digits, or the text.
    QString toDisplayText() const;

    friend bool operator==(const SqlValue &, const SqlValue &) = default;
    size_t hash(size_t seed) const;

private:
    [[noreturn]] void refuse(const char *wanted) const;

    std::variant<std::monostate, qint64, double, QString, QByteArray> _value;
};

inline size_t qHash(const SqlValue &value, size_t seed = 0)
{
    return value.hash(seed);
}

using SqlParams = QList<SqlValue>;
