#pragma once

#include "platform/system/picked_file.h"
#include "services/api/api_response.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

#include <qcorotask.h>

// The result of an upload: on success a map of texts holding the public URL
// under "url" (and "avatar_url" or "cover_photo_url" for those types).
using UploadResponse = ApiResponse<QJsonObject>;
using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

// One upload to the object storage: presign through the API, PUT the raw bytes
// to the presigned URL, confirm the stored object, and for avatars and covers
// confirm the new picture. Each step waits for the one before. The presigned
// URL carries storage credentials: it never reaches a log line and never
// receives the access token.
class PresignedUpload {
public:
    PresignedUpload() = delete;

    using PutStep = std::function<QCoro::Task<UploadResponse>(QString target)>;

    static QCoro::Task<UploadResponse> upload(QString path, PickedFile file);
    static QCoro::Task<UploadResponse> uploadBytes(QString path, QByteArray bytes, QString fileName,
                                                   UploadProgress progress);

private:
    static QCoro::Task<UploadResponse> _putToCos(QString target, QByteArray bytes, QString contentType,
                                                 UploadProgress progress, bool longLimits);
    static QCoro::Task<UploadResponse> _confirmStoredObject(QString fileName, QString cosKey, QString publicUrl);
    static QCoro::Task<UploadResponse> _confirmProfilePicture(QString type, QString publicUrl);
    static UploadResponse _result(const QString &type, const QString &publicUrl);
    static QCoro::Task<UploadResponse> _getCosPresignedUrlFromName(QString extension, QString fileName, QString type);
    static QCoro::Task<UploadResponse> _handlePresignAndUpload(UploadResponse presign, QString fileName, QString type,
                                                               PutStep put);
    static QCoro::Task<UploadResponse> _uploadToCosDirect(QString target, PickedFile file);
    static QCoro::Task<UploadResponse> _uploadBytesToCos(QString target, QByteArray bytes, QString fileName,
                                                         UploadProgress progress);
    static QString _uploadFinalFileName(const QString &fileName, const QString &cosKey);
    static bool _presignHasUploadUrl(const QJsonObject &presign);
    static QString _safeMapString(const QJsonObject &map, const QString &key);
    static UploadResponse _wrapUploadConfirmFailure(const RawApiResponse &answer, const QString &fallback);
    friend class PresignedUploadTestAccess;
};
