#pragma once

#include <QString>

#include <stdexcept>

// An error reported by a platform facility (a picker, a camera, a file
// dialog): a short machine code such as "photo_access_denied" and an
// optional human-readable message.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, QString message = {})
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), _code(std::move(code)),
          _message(std::move(message))
    {
    }

    const QString &code() const { return _code; }
    const QString &message() const { return _message; }

private:
    QString _code;
    QString _message;
};
