/*
 * Answers settings requests from two JSON objects held in memory. A PUT merges the sent fields
 * into its object and replies with the whole result, so the matching GET then shows the same
 * state. The password and deletion routes change nothing; they just choose a reply.
 */
#include "support/fake_backend/demo_settings.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <memory>

namespace {

// A shallow merge: keys missing from the changes keep their value, unknown keys are added, and a
// nested object is replaced whole.
void merge(QJsonObject &into, const QJsonObject &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        into.insert(it.key(), it.value());
}

} // namespace

void installDemoSettings(FakeBackend &backend, const QString &password)
{
    // Shared ownership lets the GET and PUT handlers see one object that outlives this function.
    auto notifications = std::make_shared<QJsonObject>(
        QJsonObject{{"notify_push", true}, {"notify_message", true}, {"notify_sound", false}});
    backend.route("GET", "/notifications/settings", [notifications](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"settings", *notifications}});
    });
    backend.route("PUT", "/notifications/settings", [notifications](const RecordedRequest &request) {
        merge(*notifications, request.json());
        return FakeReply::json(QJsonObject{{"settings", *notifications}});
    });

    auto privacy = std::make_shared<QJsonObject>(QJsonObject{{"profile_visibility", "friends_only"},
                                                             {"post_default_visibility", "public"},
                                                             {"show_email", false},
                                                             {"allow_search", true},
                                                             {"allow_friend_requests", "friends_of_friends"}});
    backend.route("GET", "/auth/privacy", [privacy](const RecordedRequest &) { return FakeReply::json(*privacy); });
    backend.route("PUT", "/auth/privacy", [privacy](const RecordedRequest &request) {
        merge(*privacy, request.json());
        return FakeReply::json(*privacy);
    });

    backend.route("POST", "/auth/change-password", [password](const RecordedRequest &request) {
        const QJsonObject sent = request.json();
        // The old password is checked first, so a wrong one gives 400 even when the new one is
        // also too short. A missing field reads as an empty string.
        if (sent.value("old_password").toString() != password)
            return FakeReply::json(FakeRecords::errorBody("INVALID_PASSWORD", QStringLiteral("当前密码错误")), 400);
        if (sent.value("new_password").toString().size() < 6)
            return FakeReply::json(FakeRecords::errorBody("VALIDATION_ERROR", QStringLiteral("新密码至少需要6个字符")),
                                   422);
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("密码修改成功")}});
    });
    backend.route("DELETE", "/auth/account", FakeReply::json(QJsonObject{{"message", QStringLiteral("账号已注销")}}));
}
