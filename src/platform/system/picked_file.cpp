/*
 * Gives a file's bytes whether they are in memory or on disk. Bytes held in the object are
 * returned directly; otherwise a worker thread reads the path and the coroutine resumes with the
 * result.
 */
#include "platform/system/picked_file.h"

#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

QString lastPathSegment(const QString &path)
{
    // The later separator of either kind wins: in C:\a\b.txt the slash gives -1 and the backslash
    // 4, leaving b.txt. With neither, -1 + 1 keeps the whole path.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll does not report a failure itself; a broken read would pass for a short or empty
    // file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

PickedFile::PickedFile(QString name, QString path, std::optional<QString> mimeType, std::optional<QByteArray> bytes)
    : _name(std::move(name)), _path(std::move(path)), _mimeType(std::move(mimeType)), _bytes(std::move(bytes))
{
}

PickedFile PickedFile::fromPath(const QString &path, std::optional<QString> mimeType)
{
    return PickedFile(lastPathSegment(path), path, std::move(mimeType), std::nullopt);
}

PickedFile PickedFile::fromBytes(QByteArray bytes, std::optional<QString> mimeType, const QString &name)
{
    return PickedFile(name, name, std::move(mimeType), std::move(bytes));
}

QCoro::Task<QByteArray> PickedFile::readAsBytes() const
{
    if (_bytes)
        co_return *_bytes;
    // The worker gets its own copy of the path, so it does not touch this object.
    const QString path = _path;
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run([path] { return readWhole(path); });
    const std::optional<QByteArray> bytes = co_await work;
    if (!bytes)
        throw PickedFileReadError("PickedFileReadError: the file cannot be read");
    co_return *bytes;
}
