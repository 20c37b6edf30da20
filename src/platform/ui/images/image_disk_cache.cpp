/*
 * Keeps one file per URL and uses the modification time as the time of last use: reading renews
 * it, and trimming removes the oldest first. The lock guards the shared byte count and the
 * trimming, while reading and saving a file happen outside it.
 */
#include "platform/ui/images/image_disk_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

ImageDiskCache::ImageDiskCache(QString directory, qint64 budgetBytes)
    : _directory(std::move(directory)), _budget(budgetBytes)
{
}

QString ImageDiskCache::pathFor(const QUrl &url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return _directory + u'/' + QString::fromLatin1(hash);
}

std::optional<QByteArray> ImageDiskCache::read(const QUrl &url) const
{
    QFile file(pathFor(url));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // An open QFile cannot be opened again, so it is closed before being reopened with write
    // access.
    file.close();
    // Touching the file keeps it among the recently used.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return bytes;
}

void ImageDiskCache::write(const QUrl &url, const QByteArray &bytes) const
{
    if (!QDir().mkpath(_directory))
        return;
    const QString path = pathFor(url);
    // Must be read before the commit puts the new file in place.
    const qint64 replaced = QFileInfo(path).size(); // 0 when there was none
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier file
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    const QMutexLocker lock(&_usage->lock);
    std::optional<qint64> &known = _usage->knownBytes;
    // With 1000 bytes known, 300 replacing 200 gives 1100. The first measurement comes after the
    // commit and already includes the new file.
    known = known ? *known + bytes.size() - replaced : folderBytes();
    // The spare tenth keeps the next few writes from each trimming again.
    if (*known > _budget)
        known = trimTo(_budget / 10 * 9);
}

void ImageDiskCache::clear() const
{
    const QMutexLocker lock(&_usage->lock);
    _usage->knownBytes = trimTo(0);
}

qint64 ImageDiskCache::folderBytes() const
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(_directory).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

qint64 ImageDiskCache::trimTo(qint64 limit) const
{
    QFileInfoList files = QDir(_directory).entryInfoList(QDir::Files, QDir::Time); // newest first
    qint64 total = 0;
    for (const QFileInfo &info : std::as_const(files))
        total += info.size();
    while (total > limit && !files.isEmpty()) {
        const QFileInfo oldest = files.takeLast();
        // A file that cannot be removed still counts, but has left the list, so the loop ends.
        if (QFile::remove(oldest.absoluteFilePath()))
            total -= oldest.size();
    }
    return total;
}
