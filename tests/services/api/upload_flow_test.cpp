/*
 * Runs whole uploads against a fake server that plays both the API and the file storage. An upload
 * asks /upload/presign for a target, PUTs the bytes there, confirms the stored key if it was given
 * one, and for avatars and covers confirms the public URL as well. The tests read the recorded
 * requests back in order and compare them with the UploadResponse. Some go through UploadService,
 * which prepares pictures first, and others call ApiClient directly to test the transfer alone.
 * Routes and recorded requests live in the backend, so tests that run several uploads clear or
 * replace them between rounds.
 */
#include "services/api/api_client.h"
#include "services/api/unsupported_image_format_error.h"
#include "services/api/upload_service.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;

namespace {

QByteArray encodedImage(const QSize &size, const char *format)
{
    return testing_support::encodedImage(size, format, QColor(200, 60, 30));
}

// Gives one "METHOD path" entry per request in the order of arrival. The query is not part of the
// path, so signatures and tokens do not appear in the comparison or in failure output.
QStringList methodsAndPaths(const QList<RecordedRequest> &requests)
{
    QStringList out;
    for (const RecordedRequest &request : requests)
        out << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    return out;
}

class UploadFlowTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installUploadRoutes(backend);
    }

    // Returns the full path of the new file. The QFile closes, and so flushes, when the function
    // returns, which means the bytes are on disk before an upload reads them. The file lasts as
    // long as the fixture's temporary directory.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Picks out the transfers to storage, so a test can look at them without counting the API
    // calls around them.
    QList<RecordedRequest> puts() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &request : backend.requests()) {
            if (request.method == "PUT")
                out << request;
        }
        return out;
    }

    QTemporaryDir dir;
};

// The 3000x1500 picture is scaled by 1920 / 3000 = 0.64, which gives 1920x960 and keeps its
// proportions. It also changes from JPEG to PNG, and the new extension has to appear in the
// presign request, the storage key and the confirmed name.
TEST_F(UploadFlowTest, WideAvatarIsShrunkPutAsPngAndConfirmedTwice)
{
    const QString path = writeFile(QStringLiteral("头像 photo.jpg"), encodedImage({3000, 1500}, "jpg"));

    const UploadResponse result = await(UploadService::instance().uploadAvatar(PickedFile::fromPath(path)));

    ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
    const QList<RecordedRequest> requests = backend.requests();
    ASSERT_EQ(requests.size(), 4) << methodsAndPaths(requests).join(", ").toStdString();
    const QString key = QStringLiteral("uploads/avatar/1-头像 photo.png");

    const RecordedRequest &presign = requests[0];
    EXPECT_EQ(presign.path, "/upload/presign");
    EXPECT_EQ(presign.queryValue("access_token"), token);
    EXPECT_EQ(presign.json(),
              (QJsonObject{{"filename", "头像 photo.png"}, {"file_type", "png"}, {"upload_type", "avatar"}}));

    const RecordedRequest &put = requests[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, "/storage/" + key);
    // The signature from the presigned URL has to arrive at the storage, while the access token
    // sent to the API must stay out of this request.
    EXPECT_EQ(put.queryValue("q-signature"), "SECRET-signature");
    EXPECT_FALSE(put.hasQuery("access_token"));
    EXPECT_EQ(put.header("Content-Type"), "image/png");
    // The size is read from the bytes actually sent, not from the picture that was picked.
    EXPECT_EQ(QImage::fromData(put.body).size(), QSize(1920, 960));
    EXPECT_TRUE(put.body.startsWith("\x89PNG"));

    EXPECT_EQ(requests[2].path, "/upload/confirm");
    EXPECT_EQ(requests[2].json(), (QJsonObject{{"cos_key", key}, {"final_filename", "头像 photo.png"}}));
    // The first confirm names the stored key; the second hands the resulting public URL to the
    // avatar.
    const QString publicUrl = backend.origin() + "/media/" + key;
    EXPECT_EQ(requests[3].path, "/upload/avatar/confirm");
    EXPECT_EQ(requests[3].json(), (QJsonObject{{"url", publicUrl}}));

    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.retryable, false);
    // The same address is returned under "avatar_url" and under the general "url".
    EXPECT_EQ(result.data, (QJsonObject{{"avatar_url", publicUrl}, {"url", publicUrl}}));
}

// The bytes cannot be decoded as a picture, so the service throws instead of returning a failed
// response, and it does so before asking for an upload target.
TEST_F(UploadFlowTest, UndecodablePictureStopsBeforeAnyRequest)
{
    const QString path = writeFile(QStringLiteral("scan.heic"), QByteArray("ftypheic but not really a picture"));
    try {
        await(UploadService::instance().uploadImage(PickedFile::fromPath(path)));
        FAIL() << "the upload went ahead";
    } catch (const UnsupportedImageFormatError &error) {
        EXPECT_STREQ(error.what(), "图片格式暂不支持，请换用 JPG/PNG/WEBP");
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(UploadFlowTest, CoverAndPlainResultsAndOtherFilesGoUpUnchanged)
{
    // A file that is not an image keeps its bytes. Its extension is reported as written, "PDF",
    // yet the content type is still found, because that lookup ignores case.
    const QByteArray pdf("%PDF-1.4 not an image");
    const UploadResponse document = await(ApiClient::instance().upload(
        "/upload/comic", PickedFile::fromPath(writeFile(QStringLiteral("flyer.PDF"), pdf))));
    ASSERT_TRUE(document.success);
    EXPECT_EQ(backend.requests()[0].json().value("upload_type"), "comic");
    EXPECT_EQ(backend.requests()[0].json().value("file_type"), "PDF");
    EXPECT_EQ(puts().at(0).body, pdf);
    EXPECT_EQ(puts().at(0).header("Content-Type"), "application/pdf");
    EXPECT_EQ(document.data->keys(), QStringList{"url"});

    // Drops the requests of the document upload, so the last one below belongs to the cover.
    backend.clearRequests();
    const UploadResponse cover = await(UploadService::instance().uploadCover(
        PickedFile::fromBytes(encodedImage({40, 20}, "png"), QStringLiteral("image/png"), QStringLiteral("c.png"))));
    ASSERT_TRUE(cover.success);
    EXPECT_EQ(methodsAndPaths(backend.requests()).last(), "POST /upload/cover/confirm");
    EXPECT_EQ(cover.data->keys(), (QStringList{"cover_photo_url", "url"}));
    EXPECT_EQ(cover.data->value("cover_photo_url"), cover.data->value("url"));
}

// The upload target lies below the API's own base URL here, so a rule that adds the token by host
// or prefix would leak it to the storage. The presign request must still carry the token.
TEST_F(UploadFlowTest, StorageNeverSeesTheTokenEvenUnderTheApiHost)
{
    backend.route("POST", "/upload/presign",
                  FakeReply::json(QJsonObject{{"upload_url", backend.baseUrl() + "/bucket/k.png?sig=SECRET"}}));
    backend.route("PUT", "/bucket/*", FakeReply::empty(200));

    const UploadResponse result = await(ApiClient::instance().uploadBytes("/upload/image", "bytes", "k.png"));

    ASSERT_TRUE(result.success);
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(puts().at(0).path, "/bucket/k.png");
    EXPECT_FALSE(puts().at(0).hasQuery("access_token"));
    EXPECT_EQ(puts().at(0).queryValue("sig"), "SECRET");
    EXPECT_EQ(backend.requests().at(0).queryValue("access_token"), token);
}

// One round of the presign table: what the two servers answer and what the caller should get.
// Message and retryable are compared only for failures, url only for successes.
struct PresignCase {
    const char *name;
    FakeReply presign;
    FakeReply storage;
    bool success;
    QString message;      // expected message when it fails
    bool retryable;       // expected flag when it fails
    QString url;          // expected "url" on success; "{origin}" stands for the server
    QStringList requests; // expected method and path of every request, in order
};

TEST_F(UploadFlowTest, PresignAnswersAndStorageAnswers)
{
    const QString origin = backend.origin();
    const QString target = origin + "/storage/k.png?sig=SECRET";
    const auto presign = [](const QJsonObject &answer) { return FakeReply::json(answer); };
    const QByteArray denied = R"({"detail":{"code":"ACCESS_DENIED","message":"签名已过期","retryable":true}})";
    const QByteArray refused = R"({"detail":{"code":"QUOTA","message":"今日上传次数已用完","retryable":false}})";
    const QStringList presignOnly{"POST /upload/presign"};
    const QStringList presignAndPut{"POST /upload/presign", "PUT /storage/k.png"};
    // Rows without "cos_key" end after the PUT, since there is nothing to confirm. If "public_url"
    // is missing too, the result is the target without its query:
    // {origin}/storage/k.png?sig=SECRET becomes {origin}/storage/k.png. The storage answers 200
    // and 204 count as success, while 201 and 302 fail with the status in the message, and the
    // redirect is not followed. A refusal with a JSON detail passes on its message and its
    // retryable flag.
    const PresignCase cases[] = {
        {"only url, no key: the target without its query",
         presign({{"url", target}}),
         FakeReply::empty(200),
         true,
         {},
         false,
         "{origin}/storage/k.png",
         presignAndPut},
        {"public url without key",
         presign({{"upload_url", target}, {"public_url", "https://cdn.test/k.png"}}),
         FakeReply::empty(204),
         true,
         {},
         false,
         "https://cdn.test/k.png",
         presignAndPut},
        {"no target at all",
         presign({{"cos_key", "k.png"}, {"public_url", "https://cdn.test/k.png"}}),
         FakeReply::empty(200),
         false,
         "上传服务暂不可用，请检查 COS 配置或稍后重试",
         false,
         {},
         presignOnly},
        {"presign refused",
         FakeReply::text(refused, 429, "application/json"),
         FakeReply::empty(200),
         false,
         "今日上传次数已用完",
         false,
         {},
         presignOnly},
        {"presign without a body",
         FakeReply::empty(200),
         FakeReply::empty(200),
         false,
         "获取上传链接失败",
         false,
         {},
         presignOnly},
        {"storage answers 201",
         presign({{"upload_url", target}, {"cos_key", "k.png"}}),
         FakeReply::empty(201),
         false,
         "COS 上传失败: 201",
         false,
         {},
         presignAndPut},
        {"storage redirects",
         presign({{"upload_url", target}, {"cos_key", "k.png"}}),
         FakeReply::empty(302).withHeader("Location", "/elsewhere"),
         false,
         "COS 上传失败: 302",
         false,
         {},
         presignAndPut},
        {"storage refuses",
         presign({{"upload_url", target}, {"cos_key", "k.png"}}),
         FakeReply::text(denied, 403, "application/json"),
         false,
         "签名已过期",
         true,
         {},
         presignAndPut},
    };
    for (const PresignCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The request list is compared whole, so the requests of the previous round have to go
        // first.
        backend.clearRequests();
        backend.route("POST", "/upload/presign", c.presign);
        backend.route("PUT", "/storage/*", c.storage);

        const UploadResponse result = await(ApiClient::instance().uploadBytes("/upload/post/image", "bytes", "k.png"));

        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(methodsAndPaths(backend.requests()), c.requests);
        if (c.success) {
            // replace() changes the string in place, so it works on a copy of the constant table
            // entry.
            EXPECT_EQ(result.data, (QJsonObject{{"url", QString(c.url).replace("{origin}", origin)}}));
        } else {
            EXPECT_EQ(result.message, c.message);
            EXPECT_EQ(result.retryable, c.retryable);
            EXPECT_FALSE(result.data.has_value());
        }
    }
}

// One round of the confirm table. messageOrUrl is the expected url when success is true and the
// expected message otherwise; retryable is compared in both cases.
struct ConfirmCase {
    const char *name;
    const char *path;
    FakeReply confirm;
    FakeReply profileConfirm; // avatar or cover confirm
    bool success;
    QString messageOrUrl;
    std::optional<bool> retryable;
};

TEST_F(UploadFlowTest, ConfirmAnswers)
{
    const QByteArray busy = R"({"detail":{"message":"服务器繁忙","retryable":true}})";
    const QByteArray technical = R"({"detail":"NullPointerException at line 3"})";
    const FakeReply ok = FakeReply::json(QJsonObject{});
    // Presign stays the same in all rounds. It includes a key, so each upload goes on to the
    // confirm step, and the public URL is what remains if that step names no other.
    backend.route("POST", "/upload/presign",
                  FakeReply::json(QJsonObject{{"upload_url", backend.origin() + "/storage/k.jpg?sig=S"},
                                              {"cos_key", "k.jpg"},
                                              {"public_url", "https://cdn.test/k.jpg"}}));
    // A missing or null "url" falls back to the public URL of the presign answer, but a number is
    // an error that a retry cannot cure. Server messages meant for users are passed on; a
    // technical text such as an exception name is replaced by a general one, and the 500 still
    // counts as retryable. The last two rows pass the general confirm and fail at the profile
    // step.
    const ConfirmCase cases[] = {
        {"confirm names the final url", "/upload/image",
         FakeReply::json(QJsonObject{{"url", "https://cdn.test/final"}}), ok, true, "https://cdn.test/final", false},
        {"confirm without a url", "/upload/image", ok, ok, true, "https://cdn.test/k.jpg", false},
        {"confirm with a null url", "/upload/image", FakeReply::json(QJsonObject{{"url", QJsonValue::Null}}), ok, true,
         "https://cdn.test/k.jpg", false},
        {"confirm refused with a message", "/upload/image", FakeReply::text(busy, 503, "application/json"), ok, false,
         "服务器繁忙", true},
        {"confirm refused with a technical text", "/upload/image", FakeReply::text(technical, 500, "application/json"),
         ok, false, "上传确认失败，请重试", true},
        {"confirm answer of the wrong kind", "/upload/image", FakeReply::json(QJsonObject{{"url", 5}}), ok, false,
         "上传确认失败，请重试", false},
        {"avatar confirm refused", "/upload/avatar", ok, FakeReply::text(technical, 500, "application/json"), false,
         "头像上传确认失败，请重试", true},
        {"cover confirm refused", "/upload/cover", ok, FakeReply::text(busy, 503, "application/json"), false,
         "服务器繁忙", true},
    };
    for (const ConfirmCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both profile routes get the same answer, and the path of the round decides which of them
        // is asked, if either.
        backend.route("POST", "/upload/confirm", c.confirm);
        backend.route("POST", "/upload/avatar/confirm", c.profileConfirm);
        backend.route("POST", "/upload/cover/confirm", c.profileConfirm);

        const UploadResponse result = await(ApiClient::instance().uploadBytes(c.path, "bytes", "x.jpg"));

        // This has to be an ASSERT: the success branch dereferences data, which failed uploads may
        // leave empty.
        ASSERT_EQ(result.success, c.success);
        if (c.success)
            EXPECT_EQ(result.data->value("url"), c.messageOrUrl);
        else
            EXPECT_EQ(result.message, c.messageOrUrl);
        EXPECT_EQ(result.retryable, c.retryable);
    }
    // Left by the row whose url was the number 5. The log keeps the error type, which the user's
    // message hides.
    EXPECT_TRUE(logged("[ApiClient] Upload confirm failed errorType=JsonTypeError"));
}

// With a body of 3 MiB, the sent count may never go back, and the last report must have sent equal
// to total, 3145728 bytes for both.
TEST_F(UploadFlowTest, ProgressReportsReachTheTotal)
{
    const QByteArray bytes(3 * 1024 * 1024, 'v');
    QList<QPair<qint64, qint64>> reports;
    const UploadResponse result = await(ApiClient::instance().uploadBytes("/upload/chat/video", bytes, "clip.mp4",
                                                                          [&reports](qint64 sent, qint64 total) {
        reports.append({sent, total});
    }));

    ASSERT_TRUE(result.success);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), (QPair<qint64, qint64>(bytes.size(), bytes.size())));
    for (qsizetype i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    EXPECT_EQ(puts().at(0).body.size(), bytes.size());
}

// Held storage answers: the receive limit starts once the whole body is out,
// which the progress report announces; then only the manual clock moves.
TEST_F(UploadFlowTest, VideoBytesWaitLongerForTheStorageThanOtherFiles)
{
    // lastQuietSecond is a time at which the upload must still be waiting; two seconds later it
    // must have given up.
    struct LimitCase {
        const char *fileName;
        std::chrono::seconds lastQuietSecond;
    };
    // Both files go to the same path, /upload/chat/video, so the file name alone decides the
    // limit. For "clip.MOV" the upload is still open at 179 s and over at 181 s; for "photo.jpg"
    // the same holds at 29 s and 31 s.
    for (const LimitCase &c : {LimitCase{"clip.MOV", 179s}, LimitCase{"photo.jpg", 29s}}) {
        SCOPED_TRACE(c.fileName);
        backend.route("PUT", "/storage/*", FakeReply::empty(200).held());
        bool bodySent = false;
        auto upload = testing_support::start(
            ApiClient::instance().uploadBytes("/upload/chat/video", QByteArray(1000, 'b'), c.fileName,
                                              [&bodySent](qint64 sent, qint64 total) { bodySent = sent == total; }));
        // Both conditions are needed: the body is fully sent, so the receive limit is the one
        // running, and the server holds the reply, so no answer can end the wait.
        ASSERT_TRUE(testing_support::waitUntil([&] { return bodySent && backend.heldCount() == 1; }));

        clock.advance(c.lastQuietSecond);
        // Gives a limit that is too short the chance to end the upload before the check below.
        QCoreApplication::processEvents();
        EXPECT_FALSE(upload->done);
        clock.advance(2s);
        ASSERT_TRUE(testing_support::waitDone(upload));
        // A storage timeout comes back as a failed response; it is not thrown to the caller.
        EXPECT_FALSE(upload->result().success);
        // Frees the held reply, so the next round can again wait for a count of exactly one.
        backend.releaseHeld();
    }
    // Requests were not cleared between the rounds, so the first PUT is the one for "clip.MOV".
    EXPECT_EQ(puts().at(0).header("Content-Type"), "video/quicktime");
}

TEST_F(UploadFlowTest, VideosGoUpAsPickedWithTheirOwnExtension)
{
    // These bytes are no video at all, and their unchanged arrival shows that the service does not
    // try to decode or convert them.
    const QByteArray bytes("not decoded at all");
    for (const QString &name : {QStringLiteral("CLIP.MP4"), QStringLiteral("record.mkv")}) {
        backend.clearRequests();
        const UploadResponse result = await(UploadService::instance().uploadVideo(
            PickedFile::fromPath(writeFile(name, bytes), QStringLiteral("video/mp4"))));
        ASSERT_TRUE(result.success);
        // The extension keeps its case: "CLIP.MP4" is reported as "MP4".
        EXPECT_EQ(backend.requests()[0].json().value("file_type"), name.section('.', -1));
        EXPECT_EQ(backend.requests()[0].json().value("upload_type"), "post");
        EXPECT_EQ(puts().at(0).body, bytes);
    }
    // This is the PUT of the last round, "record.mkv". The content type follows the file name, so
    // the video/mp4 given with the picked file has no effect, and the extension mkv has no type of
    // its own.
    EXPECT_EQ(puts().at(0).header("Content-Type"), "application/octet-stream");
    backend.clearRequests();
    await(UploadService::instance().uploadVideo(PickedFile::fromPath(writeFile("CLIP.MP4", bytes))));
    EXPECT_EQ(puts().at(0).header("Content-Type"), "video/mp4");
}

// Calls the compression step on its own. The width drops from 2500 to 1920, only the last
// extension is replaced ("截图.final.png" becomes "截图.final.jpg"), and the MIME type is set although
// the picked file came without one.
TEST_F(UploadFlowTest, PostImagesBecomeBoundedJpegs)
{
    const PickedFile picked = PickedFile::fromBytes(encodedImage({2500, 100}, "png"), std::nullopt, "截图.final.png");
    const PickedFile jpeg = await(UploadService::_compressPostImage(picked));

    EXPECT_EQ(jpeg.name(), "截图.final.jpg");
    EXPECT_EQ(jpeg.mimeType(), "image/jpeg");
    const QByteArray bytes = await(jpeg.readAsBytes());
    // Looks at the leading bytes, so a picture that was merely renamed to .jpg would fail.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(QImage::fromData(bytes).width(), 1920);
    // Compressing is local work and must not contact the server.
    EXPECT_TRUE(backend.requests().isEmpty());
}

} // namespace
