#pragma once

#include "platform/system/picked_file.h"
#include "utils/picture_fit.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <qcorotask.h>

// Pictures sent in a chat, one-to-one or group, go within this bound, re-encoded at this quality.
inline constexpr QSize chatPictureBound(1200, 1200);
inline constexpr int chatPictureQuality = 85;

// Picked files read and made ready to upload (see fitPicture), in the order picked, each held in
// memory under its new name and type, its bytes beside it. Files whose bytes are no readable picture
// are left out and named in `unreadable`.
struct ReadyPictures {
    QList<PickedFile> files;
    QList<QByteArray> bytes;
    QStringList unreadable;

    // What the user reads about the files left out: "无法读取该图片" and their names; empty when
    // every file was taken.
    QString unreadableText() const;
};

// A fitted picture as a file to upload: its type follows its name's suffix (JPEG or PNG once it was
// encoded again), else it is `type`.
PickedFile uploadFileOf(const NamedPicture &picture, std::optional<QString> type = std::nullopt);

// Throws PickedFileReadError when a file cannot be read from disk. Reads one file at a time and
// fits it on the thread pool.
QCoro::Task<ReadyPictures> readyPictures(QList<PickedFile> files, QSize bound, int quality);

// Files dropped from a file manager, by path, made ready as picked ones are; a file that cannot be
// read at all (a folder, one this user may not read) is named among the unreadable.
QCoro::Task<ReadyPictures> readyDroppedPictures(QStringList paths, QSize bound, int quality);
