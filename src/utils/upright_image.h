#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcorotask.h>

// A picture decoded as the eye sees it: the camera's orientation tag (a
// phone photo taken upright is often stored lying on its side) is applied,
// as the image cache applies it when showing pictures. A picture larger than
// the decoding budget (a camera's full-size photo) is decoded reduced to it.
struct UprightImage {
    QImage image;  // null when the bytes could not be decoded
    QString error; // the decoder's reason, when null

    static UprightImage decode(const QByteArray &bytes);
    // The same on a worker thread, so that a large photo does not hold up
    // the window; the task resumes on the caller's thread.
    static QCoro::Task<UprightImage> decodeAside(QByteArray bytes);
};
