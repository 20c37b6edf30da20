#pragma once

#include <QString>

#include <exception>
#include <optional>

// The server refused the update check, or it could not be reached.
class AppUpdateCheckException : public std::exception {
public:
    explicit AppUpdateCheckException(std::optional<QString> message)
        : _message(std::move(message)),
          _what((_message ? *_message : QStringLiteral("Unable to check for updates")).toUtf8())
    {
    }

    const std::optional<QString> &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    std::optional<QString> _message;
    QByteArray _what;
};
