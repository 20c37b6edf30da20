#pragma once

#include <QtGlobal>

// Ids of messages the server has not confirmed yet: the creation time in
// epoch milliseconds, but never below 10^12 (server ids stay below it) and
// always above the last one given, so two messages made in the same
// millisecond (or after the clock stepped back) never share an id or a row.
class LocalMessageIds {
public:
    static constexpr qint64 firstLocalId = 1'000'000'000'000;

    qint64 next(qint64 nowMs);

    static bool isLocal(qint64 id) { return id >= firstLocalId; }

private:
    qint64 _last = firstLocalId - 1;
};
