/*
 * Declares a table of SQLite function pointers generated from a single list of names. The list is
 * expanded twice: here to declare one member per call, and in load() to look each one up in the
 * library and record those it lacks. sqlite() keeps the outcome of the first load for the whole
 * process, a failure included, so later calls throw the same error without trying again. The
 * SQLite header supplies types, constants and prototypes at build time. Adding a name to the list
 * therefore adds both the member and its lookup, and makes that call a requirement for every
 * database opening.
 */
#pragma once

#include <sqlite3.h>

// The SQLite library, loaded on the first database work rather than with the client: nothing before the first
// window needs it. The calls this client makes, each under its name without the "sqlite3_" prefix.
#define KARVO_SQLITE_CALLS(CALL)                                                                                       \
    CALL(bind_blob64)                                                                                                  \
    CALL(bind_double)                                                                                                  \
    CALL(bind_int64)                                                                                                   \
    CALL(bind_null)                                                                                                    \
    CALL(bind_parameter_count)                                                                                         \
    CALL(bind_text64)                                                                                                  \
    CALL(changes64)                                                                                                    \
    CALL(clear_bindings)                                                                                               \
    CALL(close_v2)                                                                                                     \
    CALL(column_count)                                                                                                 \
    CALL(column_name)                                                                                                  \
    CALL(column_value)                                                                                                 \
    CALL(create_function_v2)                                                                                           \
    CALL(errmsg)                                                                                                       \
    CALL(errstr)                                                                                                       \
    CALL(exec)                                                                                                         \
    CALL(extended_result_codes)                                                                                        \
    CALL(finalize)                                                                                                     \
    CALL(free)                                                                                                         \
    CALL(get_autocommit)                                                                                               \
    CALL(last_insert_rowid)                                                                                            \
    CALL(open_v2)                                                                                                      \
    CALL(prepare_v2)                                                                                                   \
    CALL(reset)                                                                                                        \
    CALL(result_blob64)                                                                                                \
    CALL(result_double)                                                                                                \
    CALL(result_error)                                                                                                 \
    CALL(result_int64)                                                                                                 \
    CALL(result_null)                                                                                                  \
    CALL(result_text64)                                                                                                \
    CALL(sql)                                                                                                          \
    CALL(step)                                                                                                         \
    CALL(trace_v2)                                                                                                     \
    CALL(user_data)                                                                                                    \
    CALL(value_blob)                                                                                                   \
    CALL(value_bytes)                                                                                                  \
    CALL(value_double)                                                                                                 \
    CALL(value_int64)                                                                                                  \
    CALL(value_text)                                                                                                   \
    CALL(value_type)                                                                                                   \
    CALL(wal_checkpoint_v2)

// One pointer per listed call, so a call site reads sqlite().value_type(value) where linked code
// would write sqlite3_value_type(value). A freshly made table holds only null pointers; load()
// fills it and hands it out only when no lookup failed, so callers that go through sqlite() need
// no null checks. The pointers stay usable for the rest of the process because the library is not
// unloaded. Copying the table copies addresses only.
struct SqliteLibrary {
// decltype takes the type of the function's address without evaluating it, so this line does not
// make the program link against SQLite. For value_bytes it declares a member value_bytes of type
// int (*)(sqlite3_value *), starting as null. A name that sqlite3.h does not declare fails the
// build here, while one that the loaded library lacks is found only when load() runs.
#define KARVO_SQLITE_ENTRY(name) decltype(&sqlite3_##name) name = nullptr;
    // The entry macro ends each declaration with its own semicolon, so the list needs no
    // separators.
    KARVO_SQLITE_CALLS(KARVO_SQLITE_ENTRY)
#undef KARVO_SQLITE_ENTRY
};

// The loaded library, on the first call from any thread. Throws SqlException where it cannot be loaded (or
// lacks a call), which fails the database opening that asked for it.
const SqliteLibrary &sqlite();
