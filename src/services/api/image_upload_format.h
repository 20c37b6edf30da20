#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An image format the storage accepts, with the extension and MIME type an
// upload of it carries.
struct ImageUploadFormat {
    QString extension;
    QString mimeType;

    bool operator==(const ImageUploadFormat &) const = default;

    static const ImageUploadFormat jpg;
    static const ImageUploadFormat png;
    static const ImageUploadFormat webp;
    static const ImageUploadFormat gif;
    static const ImageUploadFormat bmp;

    // The format whose signature the bytes begin with, tried in the order above.
    static std::optional<ImageUploadFormat> detect(const QByteArray &bytes);
};
