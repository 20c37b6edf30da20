/*
 * Prepares picked files and passes them to ApiClient::upload(). Images, avatars and covers go
 * through _uploadPicture(), which compresses the bytes, detects their format and renames the file
 * before uploading; fitted images and videos skip that step. Post images have a separate path that
 * ends in a JPEG file and uploads nothing itself.
 */
#include "services/api/upload_service.h"

#include "services/api/api_client.h"
#include "services/api/unsupported_image_format_error.h"
#include "services/api/upload_naming.h"
#include "utils/image_compressor.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace {

// Either sign is enough: "IMG.HEIC" passes by its extension, and a name without one passes if its
// MIME type starts with "image/". With neither, the file is treated as no picture.
bool isPicture(const PickedFile &file)
{
    static const QSet<QString> pictureExtensions{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("webp"),
        QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("heic"), QStringLiteral("heif"),
    };
    if (pictureExtensions.contains(UploadNaming::extensionOf(file.name()).toLower()))
        return true;
    return file.mimeType() && file.mimeType()->toLower().startsWith(QLatin1String("image/"));
}

// The first frame as baseline JPEG at quality 92; empty when it cannot be decoded.
QByteArray encodeJpeg(const QByteArray &input)
{
    QBuffer source;
    // The data has to be set before open(), since QBuffer ignores setData() once it is open.
    source.setData(input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QImage frame = reader.read().convertToFormat(QImage::Format_RGBA8888);
    // One check covers both steps, because converting a null image gives a null image again.
    if (frame.isNull())
        return {};
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(92);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(frame))
        return {};
    return out;
}

} // namespace

UploadService &UploadService::instance()
{
    // Created on first use. std::make_unique could not reach the private constructor, hence the
    // explicit new.
    if (!_i)
        _i.reset(new UploadService());
    return *_i;
}

QCoro::Task<UploadResponse> UploadService::uploadImage(PickedFile file)
{
    return _uploadPicture(QStringLiteral("/upload/image"), std::move(file));
}

// Uses the same path as uploadImage() but bypasses _uploadPicture().
QCoro::Task<UploadResponse> UploadService::uploadFittedImage(PickedFile file)
{
    return ApiClient::instance().upload(QStringLiteral("/upload/image"), std::move(file));
}

QCoro::Task<UploadResponse> UploadService::uploadAvatar(PickedFile file)
{
    return _uploadPicture(QStringLiteral("/upload/avatar"), std::move(file));
}

QCoro::Task<UploadResponse> UploadService::uploadCover(PickedFile file)
{
    return _uploadPicture(QStringLiteral("/upload/cover"), std::move(file));
}

QCoro::Task<UploadResponse> UploadService::uploadVideo(PickedFile file)
{
    return ApiClient::instance().upload(QStringLiteral("/upload/video"), std::move(file));
}

QCoro::Task<UploadResponse> UploadService::_uploadPicture(QString path, PickedFile file)
{
    // An unsupported format throws here, before upload() is reached.
    PickedFile prepared = co_await _compressIfImage(std::move(file));
    co_return co_await ApiClient::instance().upload(std::move(path), std::move(prepared));
}

QCoro::Task<PickedFile> UploadService::_compressIfImage(PickedFile file)
{
    if (!isPicture(file))
        co_return file;
    const QByteArray original = co_await file.readAsBytes();
    const QByteArray compressed = co_await ImageCompressor::compressImage(original);
    // The compressed bytes are examined, not the original ones, so that the MIME type and name
    // describe what is really sent. If "png" is detected, "shot.bmp" goes up as "shot.png".
    const std::optional<ImageUploadFormat> format = detectImageUploadFormat(compressed);
    if (!format)
        throw UnsupportedImageFormatError();
    co_return PickedFile::fromBytes(compressed, format->mimeType,
                                    uploadFileNameForFormat(file.name(), format->extension));
}

QCoro::Task<PickedFile> UploadService::_compressPostImage(PickedFile file)
{
    // Copied before the file is moved away on the next line.
    const QString name = file.name();
    const PickedFile picture = co_await _compressIfImage(std::move(file));
    const QByteArray bytes = co_await picture.readAsBytes();
    // A file that is no picture arrives here unchanged; if it cannot be decoded, this step throws
    // UnsupportedImageFormatError.
    const QByteArray jpeg = co_await _encodeJpegBytes(bytes);
    co_return PickedFile::fromBytes(jpeg, QStringLiteral("image/jpeg"), compressedJpegFileName(name));
}

std::optional<ImageUploadFormat> UploadService::detectImageUploadFormat(const QByteArray &bytes)
{
    return ImageUploadFormat::detect(bytes);
}

QString UploadService::uploadFileNameForFormat(const QString &name, const QString &extension, const Clock &clock)
{
    QString base = name.trimmed();
    if (base.isEmpty())
        return QStringLiteral("image_") + QString::number(clock.nowMs()) + QLatin1Char('.') + extension;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" with "jpg" becomes "a.tar.jpg". In ".png" the dot is at 0, so the name is kept
    // whole and becomes ".png.jpg"; without a dot the index is -1 and nothing is cut.
    if (dot > 0)
        base.truncate(dot);
    return base + QLatin1Char('.') + extension;
}

QString UploadService::compressedJpegFileName(const QString &name, const Clock &clock)
{
    return uploadFileNameForFormat(name, QStringLiteral("jpg"), clock);
}

QCoro::Task<QByteArray> UploadService::_encodeJpegBytes(QByteArray bytes)
{
    // Decoding and encoding stay off the UI thread; the frame and the codec
    // are gone when the worker returns, whatever happened.
    QFuture<QByteArray> work = QtConcurrent::run([bytes] { return encodeJpeg(bytes); });
    const QByteArray jpeg = co_await work;
    // encodeJpeg() reports a failed decode and a failed write alike as an empty array; both become
    // the exception here, after the worker has finished.
    if (jpeg.isEmpty())
        throw UnsupportedImageFormatError();
    co_return jpeg;
}
