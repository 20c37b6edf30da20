#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

#include <qcorotask.h>

// A file the user has chosen could not be read.
class PickedFileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file chosen by the user (or made in memory from bytes): its own name,
// where it lives, an optional MIME type and its bytes, read off the UI thread.
class PickedFile {
public:
    // A file on disk; its name is the last segment of the path.
    static PickedFile fromPath(const QString &path, std::optional<QString> mimeType = std::nullopt);
    // Bytes already in memory; the name also serves as the path.
    static PickedFile fromBytes(QByteArray bytes, std::optional<QString> mimeType, const QString &name);

    const QString &name() const { return _name; }
    const QString &path() const { return _path; }
    const std::optional<QString> &mimeType() const { return _mimeType; }

    // Throws PickedFileReadError when the file on disk cannot be read.
    QCoro::Task<QByteArray> readAsBytes() const;

private:
    PickedFile(QString name, QString path, std::optional<QString> mimeType, std::optional<QByteArray> bytes);

    QString _name;
    QString _path;
    std::optional<QString> _mimeType;
    std::optional<QByteArray> _bytes; // set for in-memory files
};
