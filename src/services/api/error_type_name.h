#pragma once

#include <QString>

#include <exception>

// The type name of a failure for "errorType=" log fields: the kind of an
// HttpException, otherwise the exception's class name. Never its text, which
// may hold personal data or a URL.
QString errorTypeName(const std::exception_ptr &error);
