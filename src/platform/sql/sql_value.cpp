/*
 * Turns values that SQLite hands out into an owned variant and reads them back under strict type
 * rules. fromSqlite() copies by storage class; each typed read looks for its own alternative and
 * otherwise ends in refuse(), which throws. The optional reads test for NULL first and then go
 * through the strict ones. The switches on type() need the Type enumerators in the same order as
 * the variant's alternatives.
 */
#include "platform/sql/sql_value.h"

#include "platform/sql/sql_exception.h"
#include "platform/sql/sqlite_library.h"

#include <QHashFunctions>

namespace {

const char *typeName(SqlValue::Type type)
{
    switch (type) {
    case SqlValue::Type::Null:
        return "NULL";
    case SqlValue::Type::Integer:
        return "INTEGER";
    case SqlValue::Type::Real:
        return "REAL";
    case SqlValue::Type::Text:
        return "TEXT";
    case SqlValue::Type::Blob:
        return "BLOB";
    }
    return "?";
}

} // namespace

// Never returns, which is why the typed reads can end with a call to it and no return value.
void SqlValue::refuse(const char *wanted) const
{
    throw SqlException(
        SQLITE_MISMATCH,
        QStringLiteral("expected %1, found %2").arg(QLatin1String(wanted), QLatin1String(typeName(type()))));
}

SqlValue SqlValue::fromSqlite(sqlite3_value *value)
{
    switch (sqlite().value_type(value)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite().value_int64(value)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite().value_double(value));
    case SQLITE_TEXT: {
        // The text is fetched before its length: value_text may convert the value to UTF-8, and
        // value_bytes then counts that form. The explicit length keeps embedded zero characters.
        const auto *text = reinterpret_cast<const char *>(sqlite().value_text(value));
        return SqlValue(QString::fromUtf8(text, sqlite().value_bytes(value)));
    }
    case SQLITE_BLOB: {
        // A zero-length blob comes back as a null pointer with size 0, which still gives an empty
        // BLOB here and not NULL.
        const auto *data = static_cast<const char *>(sqlite().value_blob(value));
        return SqlValue(QByteArray(data, sqlite().value_bytes(value)));
    }
    default:
        return SqlValue();
    }
}

qint64 SqlValue::toInt64() const
{
    if (const auto *value = std::get_if<qint64>(&_value))
        return *value;
    refuse("INTEGER");
}

double SqlValue::toDouble() const
{
    if (const auto *value = std::get_if<double>(&_value))
        return *value;
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    if (const auto *value = std::get_if<qint64>(&_value))
        return double(*value);
    refuse("REAL");
}

bool SqlValue::toBool() const
{
    // 2 reads as true, while a REAL 1.0 is refused.
    return toInt64() != 0;
}

QString SqlValue::toText() const
{
    if (const auto *value = std::get_if<QString>(&_value))
        return *value;
    refuse("TEXT");
}

QByteArray SqlValue::toBlob() const
{
    if (const auto *value = std::get_if<QByteArray>(&_value))
        return *value;
    refuse("BLOB");
}

std::optional<qint64> SqlValue::toOptionalInt64() const
{
    return isNull() ? std::nullopt : std::optional(toInt64());
}

std::optional<double> SqlValue::toOptionalDouble() const
{
    return isNull() ? std::nullopt : std::optional(toDouble());
}

std::optional<bool> SqlValue::toOptionalBool() const
{
    return isNull() ? std::nullopt : std::optional(toBool());
}

std::optional<QString> SqlValue::toOptionalText() const
{
    return isNull() ? std::nullopt : std::optional(toText());
}

QString SqlValue::toDisplayText() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Integer:
        return QString::number(std::get<qint64>(_value));
    case Type::Real:
        // Six significant digits, so 1234567.0 shows as 1.23457e+06; not for reading back.
        return QString::number(std::get<double>(_value));
    case Type::Text:
        return std::get<QString>(_value);
    case Type::Blob:
        return QStringLiteral("<%1 bytes>").arg(std::get<QByteArray>(_value).size());
    }
    return {};
}

size_t SqlValue::hash(size_t seed) const
{
    return std::visit(
        [&](const auto &held) -> size_t {
            using Held = std::decay_t<decltype(held)>;
            // NULL holds nothing to hash, so equal seeds give equal hashes.
            if constexpr (std::is_same_v<Held, std::monostate>)
                return ::qHash(0, seed);
            else
                return qHashMulti(seed, _value.index(), held);
        },
        _value);
}
