#pragma once

#include <QString>

#include <stdexcept>

namespace realtime {

// A received text that is not a frame this client can read.
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace realtime
