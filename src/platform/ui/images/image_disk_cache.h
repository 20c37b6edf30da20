#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// Encoded image bytes on disk, one file per URL named by the URL's hash, so a
// URL never decides a path. Called from worker threads: every operation works
// on files only. When the folder grows past its budget the files used least
// recently are removed, down to nine tenths of it. The folder is measured once,
// at the first write, and the writes are counted from then on, so a write does
// not list the whole folder. Copies (handed to worker threads) share the count.
class ImageDiskCache {
public:
    ImageDiskCache(QString directory, qint64 budgetBytes);

    std::optional<QByteArray> read(const QUrl &url) const;
    void write(const QUrl &url, const QByteArray &bytes) const;
    // Removes every stored picture.
    void clear() const;
    QString pathFor(const QUrl &url) const;

private:
    qint64 folderBytes() const;
    // Removes the least recently used files until at most `limit` bytes stay;
    // answers how many stay.
    qint64 trimTo(qint64 limit) const;

    struct Usage {
        QMutex lock;
        std::optional<qint64> knownBytes;
    };

    QString _directory;
    qint64 _budget;
    std::shared_ptr<Usage> _usage = std::make_shared<Usage>();
};
