/*
 * Makes picked or dropped files ready for upload, one after another. readyDroppedPictures hands
 * readyPictures a single path at a time, so a file that cannot be read costs only itself, while in
 * a picked batch the same error ends the whole call. `files` and `bytes` grow together, so equal
 * indexes belong to the same picture.
 */
#include "utils/picked_pictures.h"

#include <QFileInfo>

QString ReadyPictures::unreadableText() const
{
    return unreadable.isEmpty() ? QString() : UnreadablePictureError(unreadable.join(QStringLiteral("、"))).userText();
}

PickedFile uploadFileOf(const NamedPicture &picture, std::optional<QString> type)
{
    // A name without a point is returned whole, so "photo" matches no suffix here and the given
    // `type` stands.
    const QString suffix = picture.name.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("png"))
        type = QStringLiteral("image/png");
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        type = QStringLiteral("image/jpeg");
    return PickedFile::fromBytes(picture.bytes, std::move(type), picture.name);
}

QCoro::Task<ReadyPictures> readyPictures(QList<PickedFile> files, QSize bound, int quality)
{
    ReadyPictures ready;
    for (const PickedFile &file : files) {
        QCoro::Task<QByteArray> reading = file.readAsBytes();
        QByteArray bytes = co_await std::move(reading);
        NamedPicture picture{std::move(bytes), file.name()};
        // Reading stays outside this try: a read error leaves the function, and only bytes that
        // are no picture are skipped.
        try {
            QCoro::Task<NamedPicture> fitting = fitPicture(std::move(picture), bound, quality);
            const NamedPicture fitted = co_await std::move(fitting);
            ready.files.append(uploadFileOf(fitted, file.mimeType()));
            ready.bytes.append(fitted.bytes);
        } catch (const UnreadablePictureError &error) {
            ready.unreadable.append(error.fileName());
        }
    }
    co_return ready;
}

QCoro::Task<ReadyPictures> readyDroppedPictures(QStringList paths, QSize bound, int quality)
{
    ReadyPictures ready;
    for (const QString &path : paths) {
        try {
            QCoro::Task<ReadyPictures> readying = readyPictures({PickedFile::fromPath(path)}, bound, quality);
            const ReadyPictures one = co_await std::move(readying);
            ready.files << one.files;
            ready.bytes << one.bytes;
            ready.unreadable << one.unreadable;
        } catch (const PickedFileReadError &) {
            ready.unreadable << QFileInfo(path).fileName();
        }
    }
    co_return ready;
}
