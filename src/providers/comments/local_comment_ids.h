#pragma once

#include <QtGlobal>

// Ids of comments the server has not confirmed yet: minus the creation time
// in epoch milliseconds, but always below the last one given, so two comments
// written in the same millisecond (or after the clock stepped back) never
// share an id and a confirmation replaces exactly its own comment. Server
// ids are positive.
class LocalCommentIds {
public:
    qint64 next(qint64 nowMs);

    static bool isLocal(qint64 id) { return id < 0; }

    // The one allocator every comment tree draws from.
    static LocalCommentIds &shared();

private:
    qint64 _last = 0;
};
