#include "screens/chat/local_picture_thumbnails.h"

#include "platform/images/picture_scaling.h"
#include "platform/ui/images/image_cache.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>

namespace {

bool isPicture(const Message &message)
{
    return message.messageType == MessageType::image && message.clientMsgId && !message.clientMsgId->isEmpty();
}

} // namespace

void LocalPictureThumbnails::update(const QList<Message> &messages)
{
    for (const Message &message : messages)
        if (isPicture(message) && message.tempBytes && !_pictures.contains(*message.clientMsgId)) {
            _pictures.insert(*message.clientMsgId, smallCopy(*message.tempBytes));
            _order << *message.clientMsgId;
        }
    trim(messages);
}

// The picture upright, decoded no larger than it must be to cover the square, and its middle cut
// square; null for bytes that are no picture (the bubble then shows its placeholder).
QImage LocalPictureThumbnails::smallCopy(const QByteArray &bytes) const
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage decoded = readScaled(reader, ImageCache::decodedSize(reader.size(), QSize(_side, _side)));
    const int side = std::min(decoded.width(), decoded.height());
    return decoded.copy((decoded.width() - side) / 2, (decoded.height() - side) / 2, side, side);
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
    const auto forget = [this](const QString &id) {
        _pictures.remove(id);
        return true;
    };
    _order.removeIf([&](const QString &id) { return !listed.contains(id) && forget(id); });
    qsizetype over = _order.size() - kept;
    _order.removeIf([&](const QString &id) {
        if (over <= 0 || uploading.contains(id))
            return false;
        --over;
        return forget(id);
    });
}
