/*
 * Builds a created post from defaults for the demo user and lets the form's fields replace or
 * extend them. The finished post goes back in the answer and its text to the callback; nothing
 * here keeps it for later requests.
 */
#include "support/fake_backend/demo_composer.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/multipart_fields.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <memory>

void installDemoComposer(FakeBackend &backend, qint64 demoUserId, std::function<QJsonObject(qint64)> userJson,
                         std::function<void(const QString &content)> written)
{
    // Held by pointer because the handler's captures are const, yet the count must go on between
    // requests; the first post gets id 9001.
    auto nextPostId = std::make_shared<qint64>(9000);
    backend.route("POST", "/posts", [nextPostId, demoUserId, userJson, written](const RecordedRequest &request) {
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        QJsonObject post{{"id", ++*nextPostId},    {"user_id", demoUserId}, {"author", userJson(demoUserId)},
                         {"visibility", "public"}, {"like_count", 0},       {"comment_count", 0},
                         {"view_count", 0},        {"is_liked", false},     {"created_at", now},
                         {"updated_at", now}};
        // Fields not named here are dropped. The pictures arrive as JSON text, and text that is
        // not a JSON array becomes an empty list.
        for (const auto &[name, value] : multipartFields(request)) {
            if (name == "content" || name == "visibility" || name == "display_role_type")
                post.insert(name, value);
            else if (name == "image_urls")
                post.insert("images", QJsonDocument::fromJson(value.toUtf8()).array());
            else if (name == "community_id")
                post.insert(name, value.toLongLong());
        }
        written(post.value("content").toString());
        return FakeReply::json(QJsonObject{{"post", post}});
    });
}
