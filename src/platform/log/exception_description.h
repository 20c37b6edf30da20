#pragma once

#include <QString>

#include <exception>

// How failures are named in log lines, the same way everywhere.

// The failure's own text (what() of a standard exception): for lines whose
// path carries no personal data.
QString exceptionText(const std::exception_ptr &error);
// The text of the exception being handled; only inside a catch block.
QString currentExceptionText();

// The failure's type for "errorType=" and "exception_type=" fields: the kind of
// an HTTP failure, otherwise the exception's class name. Never its text, which
// may hold personal data or a URL.
QString errorTypeName(const std::exception_ptr &error);
