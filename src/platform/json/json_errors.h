#pragma once

#include <stdexcept>
#include <string>

// A record field held a JSON value of a type its reader does not accept.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON document lacks what its reader needs to make sense of it at all.
class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON number read as a quantity (an epoch time, say) lies outside what the
// client can represent.
class JsonRangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
