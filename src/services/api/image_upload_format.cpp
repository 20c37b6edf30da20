/*
 * Recognises an image format by its leading bytes alone; a file name or claimed type plays no
 * part.
 */
#include "services/api/image_upload_format.h"

const ImageUploadFormat ImageUploadFormat::jpg{QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
const ImageUploadFormat ImageUploadFormat::png{QStringLiteral("png"), QStringLiteral("image/png")};
const ImageUploadFormat ImageUploadFormat::webp{QStringLiteral("webp"), QStringLiteral("image/webp")};
const ImageUploadFormat ImageUploadFormat::gif{QStringLiteral("gif"), QStringLiteral("image/gif")};
const ImageUploadFormat ImageUploadFormat::bmp{QStringLiteral("bmp"), QStringLiteral("image/bmp")};

std::optional<ImageUploadFormat> ImageUploadFormat::detect(const QByteArray &bytes)
{
    // The size test comes first because sliced() needs its range to lie within the bytes; short or
    // empty input simply does not match.
    const auto at = [&bytes](qsizetype offset, QByteArrayView expected) {
        return bytes.size() >= offset + expected.size() && bytes.sliced(offset, expected.size()) == expected;
    };
    if (at(0, "\xFF\xD8\xFF"))
        return jpg;
    if (at(0, "\x89PNG\r\n\x1A\n"))
        return png;
    // RIFF also wraps WAV and AVI, so the tag after the four size bytes decides.
    if (at(0, "RIFF") && at(8, "WEBP"))
        return webp;
    // Accepts GIF87a and GIF89a, not GIF88a.
    if (bytes.size() >= 6 && at(0, "GIF8") && (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a')
        return gif;
    if (at(0, "BM"))
        return bmp;
    return std::nullopt;
}
