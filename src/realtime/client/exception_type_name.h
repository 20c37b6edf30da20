#pragma once

#include <QString>

namespace realtime {

// The type name of the exception being handled, for log lines on paths that
// may carry personal data: the error's own text is never printed there.
QString currentExceptionTypeName();

} // namespace realtime
