#pragma once

#include "platform/async/clock.h"
#include "platform/system/picked_file.h"
#include "services/api/image_upload_format.h"
#include "services/api/presigned_upload.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

// Uploads of pictures and videos picked by the user. Pictures are normalised
// first (width bounded, re-encoded, renamed after their real format); a
// picture whose format cannot be uploaded throws UnsupportedImageFormatError
// before any request is made. Uploads go through the one ApiClient.
class UploadService {
public:
    static UploadService &instance();

    QCoro::Task<UploadResponse> uploadImage(PickedFile file);
    // A picture already read and reduced when it was picked (see fitPicture) goes up as it is:
    // decoding and encoding it once more would only cost time and lose its JPEG.
    QCoro::Task<UploadResponse> uploadFittedImage(PickedFile file);
    QCoro::Task<UploadResponse> uploadAvatar(PickedFile file);
    QCoro::Task<UploadResponse> uploadCover(PickedFile file);
    // The video goes up as picked.
    QCoro::Task<UploadResponse> uploadVideo(PickedFile file);

    // The JPEG version of a post image, named "….jpg".
    static QCoro::Task<PickedFile> _compressPostImage(PickedFile file);

    static std::optional<ImageUploadFormat> detectImageUploadFormat(const QByteArray &bytes);
    // The name without its last extension (a leading dot does not count as
    // one) plus "." and `extension`; a blank name becomes "image_" + the
    // clock's epoch milliseconds.
    static QString uploadFileNameForFormat(const QString &name, const QString &extension,
                                           const Clock &clock = Clock::system());
    static QString compressedJpegFileName(const QString &name, const Clock &clock = Clock::system());

private:
    UploadService() = default;

    static QCoro::Task<UploadResponse> _uploadPicture(QString path, PickedFile file);

    static inline std::unique_ptr<UploadService> _i;
    // Pictures come back compressed and renamed; any other file unchanged.
    static QCoro::Task<PickedFile> _compressIfImage(PickedFile file);
    static QCoro::Task<QByteArray> _encodeJpegBytes(QByteArray bytes);
};
