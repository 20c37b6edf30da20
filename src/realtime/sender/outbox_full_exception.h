#pragma once

#include <stdexcept>

namespace realtime {

// A send refused because too many sends already wait for their acknowledgement.
class OutboxFullException : public std::runtime_error {
public:
    OutboxFullException() : std::runtime_error("Outbox full, rejected") {}
};

} // namespace realtime
