#pragma once

#include "platform/sql/sql_connection.h"

#include <type_traits>

// BEGIN on construction; ROLLBACK on destruction unless committed, so that a
// throwing batch leaves nothing behind.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection &connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    void commit();
    void rollback();

private:
    SqlConnection &_connection;
    bool _active = true;
};

// Runs fn(connection) in one transaction: committed when it returns, rolled
// back when it throws (the exception passes on).
template<typename F>
auto inTransaction(SqlConnection &connection, F &&fn) -> std::invoke_result_t<F &, SqlConnection &>
{
    SqlTransaction transaction(connection);
    if constexpr (std::is_void_v<std::invoke_result_t<F &, SqlConnection &>>) {
        fn(connection);
        transaction.commit();
    } else {
        auto result = fn(connection);
        transaction.commit();
        return result;
    }
}
