/*
 * Describes a caught exception for the log, by its message or by its type. An exception_ptr gives
 * no direct access to its object, so exceptionText and errorTypeName rethrow it and sort it by
 * catch clause; the pointer must not be null.
 */
#include "platform/log/exception_description.h"

#include "platform/http/http_exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

QString demangled(const char *name)
{
    int status = 0;
    // __cxa_demangle returns malloc memory, hence std::free.
    std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : name);
}

} // namespace

QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString currentExceptionText()
{
    return exceptionText(std::current_exception());
}

QString errorTypeName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpException &failure) {
        // Clauses are tried in order, so this one has to stay ahead of std::exception.
        return httpErrorKindName(failure.kind());
    } catch (const std::exception &other) {
        return demangled(typeid(other).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}
