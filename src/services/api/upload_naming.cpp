/*
 * Derives upload labels from plain text: the type from the request path, the content type from the
 * file name. File contents are never looked at, so a wrongly named file gets a wrong label.
 */
#include "services/api/upload_naming.h"

#include <QHash>

namespace UploadNaming {

QString uploadTypeForPath(const QString &path)
{
    // The match is case-sensitive and the first hit wins: "/upload/avatar" gives "avatar", and
    // "/upload/image" contains none of the three and gives "post".
    for (const char *type : {"avatar", "cover", "comic"}) {
        if (path.contains(QLatin1String(type)))
            return QString::fromLatin1(type);
    }
    return QStringLiteral("post");
}

QString extensionOf(const QString &fileName)
{
    // "a.tar.gz" gives "gz" and ".png" gives "png"; "photo." gives an empty text, as does "photo".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString contentTypeFor(const QString &fileName)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
    };
    // "Photo.JPG" is looked up as "jpg" and gives "image/jpeg".
    return types.value(extensionOf(fileName).toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace UploadNaming
