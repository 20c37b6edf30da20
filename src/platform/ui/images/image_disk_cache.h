#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Encoded image bytes on disk, one file per URL named by the URL's hash, so a
// URL never decides a path. Called from worker threads: every operation works
// on files only. When the folder grows past its budget the files used least
// recently are removed.
class ImageDiskCache {
public:
    ImageDiskCache(QString directory, qint64 budgetBytes);

    std::optional<QByteArray> read(const QUrl &url) const;
    void write(const QUrl &url, const QByteArray &bytes) const;
    QString pathFor(const QUrl &url) const;

private:
    void trim() const;

    QString _directory;
    qint64 _budget;
};
