#pragma once

#include "platform/async/clock.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// The stored form of a cached value in the database: compact JSON text
// {"_v":<data version>,"_t":<epoch ms>,"d":<value>}, keys in that order.
class CacheEnvelope {
public:
    CacheEnvelope() = delete;

    static constexpr qint64 currentVersion = 1;

    struct Decoded {
        QJsonValue value;
        qint64 version = currentVersion;
    };

    // Throws CacheEnvelopeError for a value without a JSON form (undefined).
    static QString encode(const QJsonValue &value, const Clock &clock = Clock::system());
    // Nothing when the text is not JSON or not an object. A missing or
    // non-integer "_v" counts as the current version; a missing "d" as null.
    static std::optional<Decoded> decode(const QString &text);
};

class CacheEnvelopeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
