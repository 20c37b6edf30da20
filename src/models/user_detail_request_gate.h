#pragma once

#include <QtGlobal>

// Tells the answer to the latest user-detail request from late answers to
// earlier ones: begin() tags each request, and only the latest tag is current.
class UserDetailRequestGate {
public:
    qint64 begin() { return ++generation; }
    bool isCurrent(qint64 tag) const { return tag == generation; }

    qint64 generation = 0;
};
