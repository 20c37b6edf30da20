#pragma once

#include "models/message.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Small copies of the pictures a chat room is sending, made from the bytes
// they go out with, so that a picture's bubble shows it while it uploads and
// stands in while the uploaded copy loads. Kept by client message id, which a
// message keeps from its first bubble to the server's copy, while the message
// is listed; past `kept` copies, those of messages already uploaded go first.
// UI thread only; a copy is decoded once, small.
class LocalPictureThumbnails {
public:
    static constexpr int kept = 16;

    // `side`: the square the copies are cut to, in pixels.
    explicit LocalPictureThumbnails(int side) : _side(side) {}

    // Makes the copies of the listed pictures that carry their bytes, forgets those no longer listed.
    void update(const QList<Message> &messages);
    // By client message id.
    const QHash<QString, QImage> &pictures() const { return _pictures; }

private:
    QImage smallCopy(const QByteArray &bytes) const;
    void trim(const QList<Message> &messages);

    int _side;
    QHash<QString, QImage> _pictures;
    QList<QString> _order; // in the order the copies were made
};
