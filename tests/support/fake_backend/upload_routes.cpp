/*
 * Registers the upload endpoints: the presign handler builds a storage key from the request and
 * derives both the upload and the public URL from it, while the other routes give fixed replies.
 */
#include "support/fake_backend/upload_routes.h"

#include "support/fake_backend/fake_backend.h"

#include <memory>

void installUploadRoutes(FakeBackend &backend)
{
    auto counter = std::make_shared<int>(0);
    // The backend is captured by reference because its origin is read when a request comes, not at
    // installation.
    backend.route("POST", QStringLiteral("/upload/presign"), [&backend, counter](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        // The counter keeps keys apart when a file name repeats: type "post" and file "a.png" give
        // "uploads/post/1-a.png", then "uploads/post/2-a.png".
        const QString key = QStringLiteral("uploads/%1/%2-%3")
                                .arg(body.value(QStringLiteral("upload_type")).toString())
                                .arg(++*counter)
                                .arg(body.value(QStringLiteral("filename")).toString());
        return FakeReply::json(QJsonObject{
            {QStringLiteral("upload_url"),
             backend.origin() + QStringLiteral("/storage/") + key + QStringLiteral("?q-signature=SECRET-signature")},
            {QStringLiteral("cos_key"), key},
            {QStringLiteral("public_url"), backend.origin() + QStringLiteral("/media/") + key},
        });
    });
    backend.route("PUT", QStringLiteral("/storage/*"), FakeReply::empty(200));
    backend.route("POST", QStringLiteral("/upload/confirm"), FakeReply::json(QJsonObject{}));
    backend.route("POST", QStringLiteral("/upload/avatar/confirm"), FakeReply::json(QJsonObject{{"ok", true}}));
    backend.route("POST", QStringLiteral("/upload/cover/confirm"), FakeReply::json(QJsonObject{{"ok", true}}));
}
