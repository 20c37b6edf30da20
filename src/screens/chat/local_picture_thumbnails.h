#pragma once

#include "models/message.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <qcorotask.h>

// Small copies of the pictures a chat room is sending, made from the bytes
// they go out with, so that a picture's bubble shows it while it uploads and
// stands in while the uploaded copy loads. Kept by client message id, which a
// message keeps from its first bubble to the server's copy, while the message
// is listed; past `kept` copies, those of messages already uploaded go first.
// Lives on the UI thread; each copy is decoded once, small, on the thread
// pool, and `made` tells when one is ready.
class LocalPictureThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kept = 16;

    // `side`: the square the copies are cut to, in pixels.
    explicit LocalPictureThumbnails(int side, QObject *parent = nullptr) : QObject(parent), _side(side) {}

    // Starts the copies of the listed pictures that carry their bytes, forgets those no longer listed.
    void update(const QList<Message> &messages);
    // By client message id: the copies made so far.
    const QHash<QString, QImage> &pictures() const { return _pictures; }

Q_SIGNALS:
    // A copy was made and is among pictures() now.
    void made();

private:
    QCoro::Task<> make(QString clientMsgId, QByteArray bytes);
    void trim(const QList<Message> &messages);

    int _side;
    QHash<QString, QImage> _pictures;
    QSet<QString> _making;
    QList<QString> _order; // in the order the copies were made
};
