/*
 * Rethrows the exception being handled to learn its dynamic type and gives back the readable class
 * name, or "unknown" for one not derived from std::exception.
 */
#include "realtime/client/exception_type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace realtime {

QString currentExceptionTypeName()
{
    try {
        // A bare throw with no exception being handled ends the program, so call this only from
        // within a catch block.
        throw;
    } catch (const std::exception &error) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
        const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(error).name());
        std::free(demangled);
        return name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace realtime
