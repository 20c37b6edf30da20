/*
 * Pins down the naming rules behind uploads, as tables of input and expected output with no server
 * involved. They cover the upload type taken from a path, the content type taken from a name, the
 * image format taken from the leading bytes, and the names a file is sent and confirmed under.
 * These values end up in requests, so a changed row means a change in what the server receives.
 */
#include "platform/async/clock.h"
#include "services/api/presigned_upload.h"
#include "services/api/upload_naming.h"
#include "services/api/upload_service.h"

#include <gtest/gtest.h>

// Reaches the name an upload is confirmed under.
class PresignedUploadTestAccess {
public:
    static QString uploadFinalFileName(const QString &fileName, const QString &cosKey)
    {
        return PresignedUpload::_uploadFinalFileName(fileName, cosKey);
    }
};

namespace {

TEST(UploadNaming, UploadTypeFollowsThePath)
{
    // The last two rows fix the order of precedence when a path contains several of the words:
    // avatar wins over comic and cover, and cover wins over comic. A path with none of them counts
    // as "post".
    const QList<QPair<QString, QString>> cases{
        {"/upload/avatar", "avatar"},   {"/upload/cover", "cover"},        {"/upload/comic", "comic"},
        {"/upload/image", "post"},      {"/upload/video", "post"},         {"/upload/chat/image", "post"},
        {"/upload/post/image", "post"}, {"/comic/avatar-cover", "avatar"}, {"/cover/comic", "cover"},
    };
    for (const auto &[path, type] : cases)
        EXPECT_EQ(UploadNaming::uploadTypeForPath(path), type) << path.toStdString();
}

TEST(UploadNaming, ContentTypeFollowsTheLowerCasedExtension)
{
    // Only the part after the last dot matters, in either case. An unlisted extension, a missing
    // one or a trailing dot gives the general binary type.
    const QList<QPair<QString, QString>> cases{
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.b.png", "image/png"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"CLIP.MP4", "video/mp4"},
        {"a.mov", "video/quicktime"},
        {"a.avi", "video/x-msvideo"},
        {"a.pdf", "application/pdf"},
        {"a.doc", "application/msword"},
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.mkv", "application/octet-stream"},
        {"a.bmp", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
        {"trailingdot.", "application/octet-stream"},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(UploadNaming::contentTypeFor(name), type) << name.toStdString();
    // The extension itself keeps its case; lowering it is part of the content type lookup.
    EXPECT_EQ(UploadNaming::extensionOf("CLIP.MP4"), "MP4");
    EXPECT_EQ(UploadNaming::extensionOf("none"), "");
}

TEST(UploadNaming, FileNameTakesTheDetectedFormat)
{
    // A fixed time makes the generated name predictable: a blank name becomes "image_" plus these
    // milliseconds.
    const ManualClock clock(1'712'345'678'901);
    // Spaces around the name are trimmed and only the last extension is replaced, so "a.b.c"
    // becomes "a.b.png". A leading dot does not start an extension, which is why ".hidden" keeps
    // its whole name.
    const QList<QPair<QString, QString>> cases{
        {"photo.jpg", "photo.png"},         {"  photo.heic  ", "photo.png"}, {"a.b.c", "a.b.png"},
        {".hidden", ".hidden.png"},         {"noext", "noext.png"},          {"", "image_1712345678901.png"},
        {"   ", "image_1712345678901.png"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(UploadService::uploadFileNameForFormat(name, "png", clock), expected) << name.toStdString();
    EXPECT_EQ(UploadService::compressedJpegFileName("截图.png", clock), "截图.jpg");
}

TEST(UploadNaming, FormatIsDetectedFromTheLeadingBytes)
{
    // Lengths are given explicitly because a QByteArray made from a plain literal would stop at
    // the first zero byte. The HEIC header is split into two literals, since the "f" of "ftyp" is
    // a hex digit and would otherwise be read as part of \x18.
    const QList<QPair<QByteArray, QString>> cases{
        {QByteArray("\xFF\xD8\xFF\xE0", 4), "jpg"},
        {QByteArray("\x89PNG\r\n\x1A\n\0\0", 10), "png"},
        {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), "webp"},
        {QByteArray("GIF89a"), "gif"},
        {QByteArray("GIF87a"), "gif"},
        {QByteArray("BM\0\0", 4), "bmp"},
        {QByteArray("\xFF\xD8", 2), ""},          // too short for JPEG
        {QByteArray("\x89PNG\r\n\x1A", 7), ""},   // too short for PNG
        {QByteArray("RIFF\0\0\0\0WAVE", 12), ""}, // RIFF but not WebP
        {QByteArray("GIF88a"), ""},
        {QByteArray("GIF89b"), ""},
        {QByteArray("\0\0\0\x18"
                    "ftypheic",
                    12),
         ""},
        {QByteArray(), ""},
    };
    for (const auto &[bytes, extension] : cases) {
        const std::optional<ImageUploadFormat> format = UploadService::detectImageUploadFormat(bytes);
        // An undetected format becomes an empty string, which matches the "" rows; the hex dump
        // identifies the row on failure.
        EXPECT_EQ(format ? format->extension : QString(), extension) << bytes.toHex().toStdString();
    }
    EXPECT_EQ(UploadService::detectImageUploadFormat("BMxx")->mimeType, "image/bmp");
}

// A name that still has text after trimming is used as it is. Otherwise the last part of the key
// is taken, with both slash and backslash as separators, and a key without either is used whole.
TEST(UploadNaming, ConfirmedNameFallsBackToTheKeysLastSegment)
{
    EXPECT_EQ(PresignedUploadTestAccess::uploadFinalFileName("  shot.png ", "u/1/x.png"), "shot.png");
    EXPECT_EQ(PresignedUploadTestAccess::uploadFinalFileName("", "uploads\\post/2024\\x.png"), "x.png");
    EXPECT_EQ(PresignedUploadTestAccess::uploadFinalFileName(" ", "plainkey"), "plainkey");
}

} // namespace
