/*
 * Turns the bytes of outgoing pictures into small square previews without holding up the UI
 * thread. update() notes each new picture in _making and starts make(), which decodes on the
 * thread pool, then stores the copy and emits made(). trim() ends every update, and its removal of
 * an id from _making is what makes a decode still running discard its result.
 */
#include "screens/chat/local_picture_thumbnails.h"

#include "platform/async/task_helpers.h"
#include "platform/images/picture_scaling.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

bool isPicture(const Message &message)
{
    return message.messageType == MessageType::image && message.clientMsgId && !message.clientMsgId->isEmpty();
}

// The picture upright, decoded no larger than it must be to cover the square, and its middle cut
// square; null for bytes that are no picture (the bubble then shows its placeholder).
QImage smallCopy(const QByteArray &bytes, int side)
{
    const QImage decoded = readUprightCovering(bytes, QSize(side, side));
    // A 400x300 decode gives a cut of 300, taken from x 50, y 0.
    const int cut = std::min(decoded.width(), decoded.height());
    return decoded.copy((decoded.width() - cut) / 2, (decoded.height() - cut) / 2, cut, cut);
}

} // namespace

void LocalPictureThumbnails::update(const QList<Message> &messages)
{
    for (const Message &message : messages)
        if (isPicture(message) && message.tempBytes && !_pictures.contains(*message.clientMsgId)
            && !_making.contains(*message.clientMsgId)) {
            // Noted before the task starts, so that an update during the decode does not begin a
            // second one for the same id.
            _making.insert(*message.clientMsgId);
            startDetached(make(*message.clientMsgId, *message.tempBytes), QStringLiteral("picture thumbnail"));
        }
    trim(messages);
}

QCoro::Task<> LocalPictureThumbnails::make(QString clientMsgId, QByteArray bytes)
{
    QPointer<LocalPictureThumbnails> self(this);
    QFuture<QImage> decoding = QtConcurrent::run([bytes, side = _side] { return smallCopy(bytes, side); });
    const QImage copy = co_await decoding;
    // Gone, or no longer listed meanwhile: the copy is not kept.
    if (!self || !self->_making.remove(clientMsgId))
        co_return;
    // A null copy is stored too, so unreadable bytes are not decoded again at the next update.
    self->_pictures.insert(clientMsgId, copy);
    self->_order << clientMsgId;
    Q_EMIT self->made();
}

void LocalPictureThumbnails::trim(const QList<Message> &messages)
{
    QSet<QString> listed;
    QSet<QString> uploading;
    for (const Message &message : messages)
        if (isPicture(message)) {
            listed.insert(*message.clientMsgId);
            if (message.tempBytes)
                uploading.insert(*message.clientMsgId);
        }
    _making.removeIf([&](const QString &id) { return !listed.contains(id); });
    const auto forget = [this](const QString &id) {
        _pictures.remove(id);
        return true;
    };
    _order.removeIf([&](const QString &id) { return !listed.contains(id) && forget(id); });
    // Counted once the unlisted copies are gone: with 18 left, the two oldest that are not
    // uploading go. Uploading ones are passed over, so the total can stay above `kept`.
    qsizetype over = _order.size() - kept;
    _order.removeIf([&](const QString &id) {
        if (over <= 0 || uploading.contains(id))
            return false;
        --over;
        return forget(id);
    });
}
