/*
 * Installs default answers for sign-in, profile, privacy, push devices, roles, reports and blocks
 * on the fake backend. Most replies are fixed or built from the request alone. Two things last
 * between requests: the privacy settings and the serial number of issued tokens, both held through
 * shared pointers that the handlers own, so each installation starts afresh.
 */
#include "support/fake_backend/account_routes.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <QJsonArray>
#include <memory>

namespace {

QJsonObject message(const QString &text)
{
    return {{"message", text}};
}

void installAuth(FakeBackend &backend)
{
    // Both routes get copies of one handler, and the copies share its serial: a login followed by
    // a registration yields tokens made from serials 1 and 2.
    const FakeBackend::Handler session = signInAnswer(backend, FakeRecords::signedInUserId);
    backend.route("POST", "/auth/login", session);
    backend.route("POST", "/auth/register", session);
    backend.route("POST", "/auth/send-otp", FakeReply::json(message("验证码已发送")));
    backend.route("POST", "/auth/verify-otp", FakeReply::json(QJsonObject{{"valid", true}}));
    backend.route("POST", "/auth/reset-password", FakeReply::json(message("密码已重置")));
    backend.route("POST", "/auth/change-password", FakeReply::json(message("密码已修改")));
    backend.route("GET", "/auth/profile", FakeReply::json(FakeRecords::user(FakeRecords::signedInUserId)));
    // The answer is the default user with the sent fields laid over it. Nothing is stored, so a
    // later GET of the profile still returns the default user.
    backend.route("PUT", "/auth/profile", [](const RecordedRequest &request) {
        QJsonObject user = FakeRecords::user(FakeRecords::signedInUserId);
        const QJsonObject changes = request.json();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            user.insert(it.key(), it.value());
        return FakeReply::json(user);
    });
    backend.route("GET", "/auth/users/*", [](const RecordedRequest &request) {
        return FakeReply::json(FakeRecords::user(FakeRecords::pathId(request.path)));
    });
    // Unlike the profile, these settings are remembered: GET and PUT share one object. After a PUT
    // of show_email true, both answers show it as true while allow_stranger_messages keeps its
    // value, since only the sent keys are replaced.
    auto privacy = std::make_shared<QJsonObject>(QJsonObject{{"show_email", false}, {"allow_stranger_messages", true}});
    backend.route("GET", "/auth/privacy", [privacy](const RecordedRequest &) { return FakeReply::json(*privacy); });
    backend.route("PUT", "/auth/privacy", [privacy](const RecordedRequest &request) {
        const QJsonObject changes = request.json();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            privacy->insert(it.key(), it.value());
        return FakeReply::json(*privacy);
    });
    backend.route("DELETE", "/auth/account", FakeReply::json(message("账号已注销")));
}

void installPushDevices(FakeBackend &backend)
{
    // Builds the handler for either route. The reply repeats the device_id of the request, and
    // only the registered flag differs.
    const auto bound = [](bool registered) {
        return [registered](const RecordedRequest &request) {
            return FakeReply::json(
                QJsonObject{{"device_id", request.json().value("device_id")}, {"registered", registered}});
        };
    };
    backend.route("POST", "/push/devices/register", bound(true));
    backend.route("POST", "/push/devices/unregister", bound(false));
}

void installRoles(FakeBackend &backend)
{
    const QJsonArray roles{QJsonObject{{"name", "creator"}, {"label", "创作者"}, {"description", "原创内容作者"}},
                           QJsonObject{{"name", "organizer"}, {"label", "主办方"}, {"description", "漫展主办方"}}};
    backend.route("GET", "/roles", FakeReply::json(QJsonObject{{"roles", roles}}));
    backend.route("GET", "/roles/applications",
                  FakeReply::json(QJsonObject{{"applications", QJsonArray{QJsonObject{
                                                                   {"id", 1},
                                                                   {"role_name", "creator"},
                                                                   {"status", "pending"},
                                                                   {"created_at", "2026-01-02T03:04:05"},
                                                               }}},
                                              {"total", 1}}));
    // The id and status are inserted after the request's fields are copied, so they win over
    // values sent under the same names. Id 2 follows the one application in the list above, which
    // itself does not grow.
    backend.route("POST", "/roles/apply", [](const RecordedRequest &request) {
        QJsonObject application = request.json();
        application.insert("id", 2);
        application.insert("status", "pending");
        return FakeReply::json(application);
    });
}

void installReportsAndBlocks(FakeBackend &backend)
{
    backend.route("POST", "/reports/*", FakeReply::json(message("举报已提交")));
    // The two entries differ in shape on purpose of coverage: user 9 is wrapped in a "user"
    // object, while user 10 stands bare in the array. A reader of this list has to cope with both.
    backend.route("GET", "/blocks",
                  FakeReply::json(QJsonObject{
                      {"blocked_users", QJsonArray{QJsonObject{{"user", FakeRecords::user(9)}}, FakeRecords::user(10)}},
                      {"total", 2}}));
    backend.route("POST", "/blocks", FakeReply::json(message("已拉黑")));
    backend.route("DELETE", "/blocks/*", FakeReply::json(message("已取消拉黑")));
}

} // namespace

// The serial lives in a shared pointer because the handler is copied and must keep counting across
// requests. The backend is captured by reference, so it must outlive the handler.
FakeBackend::Handler signInAnswer(FakeBackend &backend, qint64 userId)
{
    auto serial = std::make_shared<int>(0);
    return [&backend, serial, userId](const RecordedRequest &request) {
        const QString token = FakeRecords::accessToken(userId, ++*serial);
        // The token is accepted before the reply leaves, so the client's next request can already
        // use it.
        backend.acceptToken(token);
        QJsonObject user = FakeRecords::user(userId);
        const QJsonObject sent = request.json();
        // Only strings are copied: a login that sends just an email gets that email back with the
        // default username.
        for (const char *key : {"email", "username"}) {
            if (sent.value(key).isString())
                user.insert(key, sent.value(key));
        }
        return FakeReply::json(QJsonObject{{"access_token", token}, {"token_type", "bearer"}, {"user", user}});
    };
}

void installAccountRoutes(FakeBackend &backend)
{
    installAuth(backend);
    installPushDevices(backend);
    installRoles(backend);
    installReportsAndBlocks(backend);
}
