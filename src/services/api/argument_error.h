#pragma once

#include <QString>

#include <stdexcept>

// A caller handed a value that an operation refuses before anything is sent.
class ArgumentError : public std::invalid_argument {
public:
    ArgumentError(const QString &name, const QString &message, const QString &value)
        : std::invalid_argument(("Invalid argument (" + name + "): " + message + ": " + value).toStdString()),
          _name(name), _message(message), _value(value)
    {
    }

    const QString &name() const { return _name; }
    const QString &message() const { return _message; }
    const QString &value() const { return _value; }

private:
    QString _name;
    QString _message;
    QString _value;
};
