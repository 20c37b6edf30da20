/*
 * Uploads a picked file or bytes in memory to object storage through a presigned URL. Both entry
 * points ask the backend for the URL, wrap their own PUT as a step and pass both to
 * _handlePresignAndUpload. That sends the bytes, confirms the stored object when the presign named
 * a cos_key, and confirms the picture as well for an avatar or cover. The stages must run in this
 * order, because each needs what the one before it produced. The first failed stage ends the flow,
 * and its UploadResponse becomes the result.
 */
#include "services/api/presigned_upload.h"

#include "platform/http/http_exception.h"
#include "platform/json/strict_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "services/api/api_failure_message.h"
#include "services/api/token_exempt_request.h"
#include "services/api/upload_naming.h"

#include <QVariant>

using namespace std::chrono_literals;

namespace {

const QString kPresignFallback = QStringLiteral("获取上传链接失败");
const QString kNoTarget = QStringLiteral("上传服务暂不可用，请检查 COS 配置或稍后重试");
const QString kConfirmFallback = QStringLiteral("上传确认失败，请重试");

void uploadLog(const QString &message)
{
    logLine(QStringLiteral("Upload"), message);
}

void clientLog(const QString &message)
{
    logLine(QStringLiteral("ApiClient"), message);
}

// An empty text is logged like a missing one, so the field in the log line is not left blank.
QString orNone(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("none");
}

QString statusOf(const std::optional<int> &status)
{
    return status ? QString::number(*status) : QStringLiteral("null");
}

// A template because it describes both the backend's raw answers and the upload results, which
// carry different data types.
template<typename T>
QString failureFields(const ApiResponse<T> &answer)
{
    return QStringLiteral("status=") + statusOf(answer.statusCode) + QStringLiteral(" code=") + orNone(answer.code)
           + QStringLiteral(" message=") + orNone(answer.message);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The body of an answer as an object; none for an empty or null body, a type
// error for any other kind of value.
std::optional<QJsonObject> bodyObject(const RawApiResponse &answer)
{
    if (!answer.data || answer.data->isNull() || answer.data->isUndefined())
        return std::nullopt;
    return apiDataAs<QJsonObject>(*answer.data);
}

// A text field of a presign or confirm answer: absent gives empty, another kind throws.
QString textField(const QJsonObject &map, const QString &key)
{
    return StrictJson::optionalText(map.value(key), key).value_or(QString());
}

QString withoutQuery(const QString &url)
{
    // Cuts from the first question mark on: "host/a.png?sign=x" gives "host/a.png". A presigned
    // URL holds its signature in the query, so this leaves the plain address of the object.
    return url.section(QLatin1Char('?'), 0, 0);
}

UploadResponse failed(const std::optional<QString> &message, const RawApiResponse &answer)
{
    // Keeps the status, code and retry flag of the answer, so the caller can still tell why the
    // server refused. The success flag is false even if the answer itself succeeded, as with a
    // presign that came without a body.
    return UploadResponse{false, std::nullopt, message, answer.statusCode, answer.code, answer.retryable};
}

UploadResponse failedWith(const QString &message)
{
    // For failures with no server answer to quote: status and code stay empty, and the result is
    // marked as not retryable.
    return UploadResponse{false, std::nullopt, message, std::nullopt, std::nullopt, false};
}

// The PUT target: the first of the three keys that is present.
QString putTarget(const QJsonObject &presign)
{
    for (const char *key : {"upload_url", "presigned_url", "url"}) {
        const QString name = QString::fromLatin1(key);
        // The order of the keys is their priority. If "upload_url" is absent and "presigned_url"
        // holds a text, that text is returned and "url" is not read.
        if (const std::optional<QString> target = StrictJson::optionalText(presign.value(name), name))
            return *target;
    }
    return {};
}

} // namespace

// ---- entry points -----------------------------------------------------------

QCoro::Task<UploadResponse> PresignedUpload::upload(QString path, PickedFile file)
{
    // The type comes from the API path and the extension from the file name; the presign request
    // needs both.
    const QString type = UploadNaming::uploadTypeForPath(path);
    const QString fileName = file.name();
    const QString extension = UploadNaming::extensionOf(fileName);
    UploadResponse presign = co_await _getCosPresignedUrlFromName(extension, fileName, type);
    // The PUT is wrapped as a step because its target is known only after the presign. The file is
    // read inside that step, so a failed presign costs no read. The capture is by value, and the
    // task it starts gets its own copy of the file.
    PutStep put = [file](QString target) { return _uploadToCosDirect(std::move(target), file); };
    co_return co_await _handlePresignAndUpload(std::move(presign), fileName, type, std::move(put));
}

QCoro::Task<UploadResponse> PresignedUpload::uploadBytes(QString path, QByteArray bytes, QString fileName,
                                                         UploadProgress progress)
{
    const QString type = UploadNaming::uploadTypeForPath(path);
    const QString extension = UploadNaming::extensionOf(fileName);
    uploadLog(QStringLiteral("uploadBytes start path=") + path + QStringLiteral(" type=") + type
              + QStringLiteral(" filename=") + fileName + QStringLiteral(" ext=") + extension
              + QStringLiteral(" bytes=") + QString::number(bytes.size()) + QStringLiteral(" contentType=")
              + UploadNaming::contentTypeFor(fileName));
    UploadResponse presign = co_await _getCosPresignedUrlFromName(extension, fileName, type);
    // Captured by value so that the bytes, name and progress callback are still there when the
    // step runs, after the presign has been awaited.
    PutStep put = [bytes, fileName, progress](QString target) {
        return _uploadBytesToCos(std::move(target), bytes, fileName, progress);
    };
    co_return co_await _handlePresignAndUpload(std::move(presign), fileName, type, std::move(put));
}

// ---- presign ---------------------------------------------------------------

QCoro::Task<UploadResponse> PresignedUpload::_getCosPresignedUrlFromName(QString extension, QString fileName,
                                                                         QString type)
{
    uploadLog(QStringLiteral("presign start type=") + type + QStringLiteral(" filename=") + fileName
              + QStringLiteral(" ext=") + extension);
    const QJsonObject body{{QStringLiteral("filename"), fileName},
                           {QStringLiteral("file_type"), extension},
                           {QStringLiteral("upload_type"), type}};
    const RawApiResponse answer = co_await ApiClient::instance().post(QStringLiteral("/upload/presign"), body);
    // A successful answer without a body gives no presign and falls through to the failure below.
    // A body that is not an object throws, and that error leaves through the awaited task.
    const std::optional<QJsonObject> presign = answer.success ? bodyObject(answer) : std::nullopt;
    if (presign) {
        // Logs whether the URLs are there, not the URLs themselves: whoever holds a presigned
        // upload URL can use it until it expires.
        uploadLog(QStringLiteral("presign ok hasUploadUrl=") + yesNo(_presignHasUploadUrl(*presign))
                  + QStringLiteral(" hasCosKey=")
                  + yesNo(!_safeMapString(*presign, QStringLiteral("cos_key")).isEmpty())
                  + QStringLiteral(" hasPublicUrl=")
                  + yesNo(!_safeMapString(*presign, QStringLiteral("public_url")).isEmpty())
                  + QStringLiteral(" cosKey=") + _safeMapString(*presign, QStringLiteral("cos_key")));
        co_return UploadResponse{true, *presign, answer.message, answer.statusCode, answer.code, answer.retryable};
    }
    uploadLog(QStringLiteral("presign failed ") + failureFields(answer));
    // The server's own message wins; a missing or empty one is replaced by the fallback, while
    // status and code are kept.
    co_return failed(answer.message && !answer.message->isEmpty() ? *answer.message : kPresignFallback, answer);
}

bool PresignedUpload::_presignHasUploadUrl(const QJsonObject &presign)
{
    // Serves the log line. Unlike putTarget it skips values that are not text and does not throw,
    // so logging cannot end an upload.
    for (const char *key : {"upload_url", "presigned_url", "url"}) {
        const QJsonValue value = presign.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return true;
    }
    return false;
}

QString PresignedUpload::_safeMapString(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    // Converts leniently for the log: the number 42 gives "42", while an object or a list gives an
    // empty text.
    return value.toVariant().toString();
}

// ---- the flow after the presign ----------------------------------------------

QCoro::Task<UploadResponse> PresignedUpload::_handlePresignAndUpload(UploadResponse presign, QString fileName,
                                                                     QString type, PutStep put)
{
    // The presign's failure is passed on with its status, code and retry flag, and the PUT step
    // does not run.
    if (!presign.success || !presign.data) {
        const QString message = presign.message && !presign.message->isEmpty() ? *presign.message : kPresignFallback;
        co_return UploadResponse{false, std::nullopt, message, presign.statusCode, presign.code, presign.retryable};
    }
    const QJsonObject answer = *presign.data;
    const QString target = putTarget(answer);
    // Without a target there is nowhere to send the bytes, so the flow stops before the PUT.
    if (target.isEmpty()) {
        clientLog(QStringLiteral("_handlePresignAndUpload: presigned URL is empty"));
        co_return failedWith(kNoTarget);
    }

    // The step supplied by the entry point runs here. On success just its flag matters, because
    // the final URL is worked out below; on failure its result is returned as it is.
    const UploadResponse stored = co_await put(target);
    if (!stored.success) {
        uploadLog(QStringLiteral("cos upload failed ") + failureFields(stored));
        co_return stored;
    }

    const QString cosKey = textField(answer, QStringLiteral("cos_key"));
    QString publicUrl = textField(answer, QStringLiteral("public_url"));
    // The confirm step needs the key to name the stored object, so without a cos_key it is skipped
    // and the presign's public URL is used.
    if (!cosKey.isEmpty()) {
        const UploadResponse confirmed = co_await _confirmStoredObject(fileName, cosKey, publicUrl);
        if (!confirmed.success)
            co_return confirmed;
        // Reading data is sound here because a successful _confirmStoredObject carries an object
        // with "url", which is the presign's URL when the confirm answer named none.
        publicUrl = confirmed.data->value(QStringLiteral("url")).toString();
    }
    // Tested after the confirm step, since that may have supplied the URL. The fallback is the
    // upload target without its query.
    if (publicUrl.isEmpty()) {
        publicUrl = withoutQuery(target);
        clientLog(QStringLiteral("_handlePresignAndUpload: public_url is empty, using presigned base URL"));
    }
    // Profile pictures need a second confirm, which sends the final URL and so has to follow the
    // steps that settle it. Other types go straight to the result.
    if (type == QLatin1String("avatar") || type == QLatin1String("cover")) {
        const UploadResponse pictureConfirmed = co_await _confirmProfilePicture(type, publicUrl);
        if (!pictureConfirmed.success)
            co_return pictureConfirmed;
    }
    co_return _result(type, publicUrl);
}

QString PresignedUpload::_uploadFinalFileName(const QString &fileName, const QString &cosKey)
{
    // The name " a.png " becomes "a.png". For a blank name the last part of the key is used, so
    // "x\y\b.png" gives "b.png".
    const QString trimmed = fileName.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    QString key = cosKey;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole key.
    return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

// Success carries the public URL, replaced by the one the confirm answer names.
QCoro::Task<UploadResponse> PresignedUpload::_confirmStoredObject(QString fileName, QString cosKey, QString publicUrl)
{
    // Filled by the catch below, so that a thrown request or a malformed body ends as a failed
    // UploadResponse and not as an exception in the caller.
    std::exception_ptr thrown;
    try {
        const QString finalName = _uploadFinalFileName(fileName, cosKey);
        uploadLog(QStringLiteral("confirm start bodyKeys=cos_key,final_filename cosKey=") + cosKey
                  + QStringLiteral(" finalFilename=") + finalName + QStringLiteral(" originalFilename=") + fileName);
        const QJsonObject body{{QStringLiteral("cos_key"), cosKey}, {QStringLiteral("final_filename"), finalName}};
        const RawApiResponse answer = co_await ApiClient::instance().post(QStringLiteral("/upload/confirm"), body);
        if (!answer.success) {
            uploadLog(QStringLiteral("confirm failed ") + failureFields(answer));
            // Returns from inside the try block; a refused confirm keeps the server's status and
            // code, unlike a thrown one.
            co_return _wrapUploadConfirmFailure(answer, kConfirmFallback);
        }
        uploadLog(QStringLiteral("confirm ok status=") + statusOf(answer.statusCode));
        if (const std::optional<QJsonObject> confirmed = bodyObject(answer)) {
            // A null "url" names no address: the presign's public URL stays.
            const QString key = QStringLiteral("url");
            if (const std::optional<QString> named = StrictJson::optionalText(confirmed->value(key), key))
                publicUrl = *named;
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    if (thrown) {
        clientLog(QStringLiteral("Upload confirm failed errorType=") + errorTypeName(thrown));
        // The caller gets a fixed message, and the log names just the kind of error.
        co_return failedWith(kConfirmFallback);
    }
    // The status is a fixed 200, not the one the server sent. The data holds "url" in all cases,
    // which _handlePresignAndUpload relies on.
    co_return UploadResponse{true, QJsonObject{{QStringLiteral("url"), publicUrl}}, std::nullopt, 200, std::nullopt,
                             false};
}

QCoro::Task<UploadResponse> PresignedUpload::_confirmProfilePicture(QString type, QString publicUrl)
{
    // Anything other than "avatar" is handled as a cover, so the caller must pass one of these two
    // types, as _handlePresignAndUpload does.
    const bool avatar = type == QLatin1String("avatar");
    const QString path = avatar ? QStringLiteral("/upload/avatar/confirm") : QStringLiteral("/upload/cover/confirm");
    const QString fallback =
        avatar ? QStringLiteral("头像上传确认失败，请重试") : QStringLiteral("背景图上传确认失败，请重试");
    std::exception_ptr thrown;
    try {
        const QJsonObject body{{QStringLiteral("url"), publicUrl}};
        const RawApiResponse answer = co_await ApiClient::instance().post(path, body);
        if (!answer.success)
            co_return _wrapUploadConfirmFailure(answer, fallback);
        // Carries no data: the caller checks success alone and already has the URL.
        co_return UploadResponse{true, std::nullopt, std::nullopt, answer.statusCode, std::nullopt, false};
    } catch (...) {
        thrown = std::current_exception();
    }
    // Reached only after a throw, because both paths through the try block return.
    clientLog((avatar ? QStringLiteral("Avatar") : QStringLiteral("Cover"))
              + QStringLiteral(" confirm failed errorType=") + errorTypeName(thrown));
    co_return failedWith(fallback);
}

UploadResponse PresignedUpload::_wrapUploadConfirmFailure(const RawApiResponse &answer, const QString &fallback)
{
    // The message is chosen from the answer and the fallback, and the answer's status, code and
    // retry flag go along with it.
    return failed(apiFailureMessage(answer, fallback), answer);
}

UploadResponse PresignedUpload::_result(const QString &type, const QString &publicUrl)
{
    // An avatar gets the same address under "url" and "avatar_url", a cover under "url" and
    // "cover_photo_url"; other types have "url" alone.
    QJsonObject data{{QStringLiteral("url"), publicUrl}};
    if (type == QLatin1String("avatar"))
        data.insert(QStringLiteral("avatar_url"), publicUrl);
    else if (type == QLatin1String("cover"))
        data.insert(QStringLiteral("cover_photo_url"), publicUrl);
    return UploadResponse{true, data, std::nullopt, 200, std::nullopt, false};
}

// ---- the PUT to the storage ----------------------------------------------------

QCoro::Task<UploadResponse> PresignedUpload::_uploadToCosDirect(QString target, PickedFile file)
{
    const QByteArray bytes = co_await file.readAsBytes();
    // Takes the part after the last backslash, so "C:\pics\a.png" is judged as "a.png". A path
    // without a backslash is passed whole.
    const QString contentType = UploadNaming::contentTypeFor(file.path().section(QLatin1Char('\\'), -1));
    // A picked file reports no progress and keeps the usual time limits, even when it is a video.
    co_return co_await _putToCos(std::move(target), bytes, contentType, {}, false);
}

QCoro::Task<UploadResponse> PresignedUpload::_uploadBytesToCos(QString target, QByteArray bytes, QString fileName,
                                                               UploadProgress progress)
{
    const QString contentType = UploadNaming::contentTypeFor(fileName);
    // The content type, derived from the file name, decides on the longer limits.
    const bool video = contentType.startsWith(QLatin1String("video/"));
    co_return co_await _putToCos(std::move(target), std::move(bytes), contentType, std::move(progress), video);
}

QCoro::Task<UploadResponse> PresignedUpload::_putToCos(QString target, QByteArray bytes, QString contentType,
                                                       UploadProgress progress, bool longLimits)
{
    uploadLog(QStringLiteral("cos put start contentType=") + contentType + QStringLiteral(" bytes=")
              + QString::number(bytes.size()));
    HttpRequestOptions request;
    request.method = "PUT";
    // Copied, not moved: the target is needed again after the send to build the result's URL.
    request.path = target;
    request.headers.insert("Content-Type", contentType.toUtf8());
    request.body = bytes;
    request.followRedirects = false;
    // Works together with the redirect setting above: a 302 is not followed and passes this test,
    // so it comes back as an answer and is turned down below. A 403 does not pass.
    request.validateStatus = [](int status) { return status < 400; };
    request.onSendProgress = std::move(progress);
    // Has to happen before the request is moved into send. A presigned URL carries its own
    // authorisation, so the PUT needs no login token.
    TokenExemptRequest::mark(request);
    if (longLimits) {
        // Five minutes to send and three to wait for the answer; without the flag the request's
        // defaults apply.
        request.sendTimeout = 300s;
        request.receiveTimeout = 180s;
    }
    try {
        const HttpResponse answer = co_await ApiClient::instance().httpClient().send(std::move(request));
        // Only 200 and 204 count as stored. A 201 or a redirect ends in the failure below, with
        // its status in the message.
        if (answer.statusCode == 200 || answer.statusCode == 204) {
            uploadLog(QStringLiteral("cos put ok status=") + QString::number(answer.statusCode));
            co_return UploadResponse{true,         QJsonObject{{QStringLiteral("url"), withoutQuery(target)}},
                                     std::nullopt, answer.statusCode,
                                     std::nullopt, false};
        }
        uploadLog(QStringLiteral("cos put failed status=") + QString::number(answer.statusCode));
        co_return UploadResponse{false,
                                 std::nullopt,
                                 QStringLiteral("COS 上传失败: ") + QString::number(answer.statusCode),
                                 answer.statusCode,
                                 std::nullopt,
                                 false};
    } catch (const HttpException &failure) {
        // HTTP failures become an ordinary failed result, converted by the same handler the API
        // client provides. Other exceptions are not caught here and reach whoever awaits the
        // upload.
        co_return UploadResponse::from(ApiClient::_handleError(failure));
    }
}
