#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

class FakeBackend;

// Pictures the backend's storage serves: "GET /storage/*" (and the same below
// "/api/storage/") answers a picture drawn for its path, so every path gives
// the same picture each time and different paths look different. A last path
// segment that begins with "<width>x<height>" picks the size (else 1080 x 810,
// 256 x 256 below "avatars/"); ".png" gives a PNG, anything else a JPEG. A
// path containing "missing" answers 404.
void installMediaRoutes(FakeBackend &backend);

namespace FakeMedia {

// The encoded picture the route serves for `path`.
QByteArray pictureFor(const QString &path);
QSize sizeFor(const QString &path);

} // namespace FakeMedia
