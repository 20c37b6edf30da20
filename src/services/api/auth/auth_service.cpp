/*
 * Turns each account operation into one request on the shared ApiClient and hands the raw answer
 * back as it came. Reads go through getDeduped, changes through post, put or delete_. Arguments
 * are taken by value because a coroutine can still need them after the caller's own variables are
 * gone.
 */
#include "services/api/auth/auth_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

namespace {

const QString kPrivacyPath = QStringLiteral("/auth/privacy");

} // namespace

// The service is rebuilt when the client was replaced, which destroys the earlier one. A reference
// from an earlier call is then dangling, so fetch the instance anew instead of keeping it.
AuthService &AuthService::instance()
{
    return sharedApiService(_instance);
}

QCoro::Task<RawApiResponse> AuthService::login(QString email, QString password, std::optional<QString> emailCode)
{
    QJsonObject body{{"email", email}, {"password", password}};
    // An empty code counts as none: the key is left out of the body rather than sent with an empty
    // text.
    if (emailCode && !emailCode->isEmpty())
        body.insert("email_code", *emailCode);
    co_return co_await _api.post(QStringLiteral("/auth/login"), body);
}

// The trailing underscore is needed because register is a reserved word in C++.
QCoro::Task<RawApiResponse> AuthService::register_(QJsonObject fields)
{
    co_return co_await _api.post(QStringLiteral("/auth/register"), fields);
}

QCoro::Task<RawApiResponse> AuthService::sendOtp(QString email, QString purpose)
{
    const QJsonObject body{{"email", email}, {"purpose", purpose}};
    co_return co_await _api.post(QStringLiteral("/auth/send-otp"), body);
}

QCoro::Task<RawApiResponse> AuthService::verifyOtp(QString email, QString code)
{
    // Codes are only ever checked ahead of registration.
    const QJsonObject body{{"email", email}, {"code", code}, {"purpose", "register"}};
    co_return co_await _api.post(QStringLiteral("/auth/verify-otp"), body);
}

QCoro::Task<RawApiResponse> AuthService::resetPassword(QString email, QString code, QString newPassword)
{
    const QJsonObject body{{"email", email}, {"code", code}, {"new_password", newPassword}};
    co_return co_await _api.post(QStringLiteral("/auth/reset-password"), body);
}

QCoro::Task<RawApiResponse> AuthService::changePassword(QString oldPassword, QString newPassword)
{
    const QJsonObject body{{"old_password", oldPassword}, {"new_password", newPassword}};
    co_return co_await _api.post(QStringLiteral("/auth/change-password"), body);
}

QCoro::Task<RawApiResponse> AuthService::getProfile()
{
    co_return co_await _api.getDeduped(QStringLiteral("/auth/profile"));
}

QCoro::Task<RawApiResponse> AuthService::updateProfile(QJsonObject fields)
{
    co_return co_await _api.put(QStringLiteral("/auth/profile"), fields);
}

QCoro::Task<RawApiResponse> AuthService::getUser(qint64 userId, bool forceRefresh)
{
    const QString path = "/auth/users/" + QString::number(userId);
    // The cancel has to come before the read, so that the fresh request cannot join an older one
    // for the same path. User 7 is read from /auth/users/7, so other users' reads are under other
    // paths.
    if (forceRefresh)
        _api.cancelGet(path);
    co_return co_await _api.getDeduped(path, forceRefresh);
}

QCoro::Task<RawApiResponse> AuthService::getPrivacy(bool forceRefresh)
{
    if (forceRefresh)
        _api.cancelGet(kPrivacyPath);
    co_return co_await _api.getDeduped(kPrivacyPath, forceRefresh);
}

QCoro::Task<RawApiResponse> AuthService::updatePrivacy(QJsonObject settings)
{
    // The service must outlive this await, since _api is used again after it.
    RawApiResponse response = co_await _api.put(kPrivacyPath, settings);
    // A read from before the change would still show the old settings, so it is dropped once the
    // update has succeeded. A failed update leaves it alone. Reads and updates share kPrivacyPath,
    // which keeps this cancel aimed at the path that getPrivacy uses.
    if (response.success)
        _api.cancelGet(kPrivacyPath);
    co_return response;
}

QCoro::Task<RawApiResponse> AuthService::deleteAccount()
{
    co_return co_await _api.delete_(QStringLiteral("/auth/account"));
}
