#pragma once

#include "services/api/api_response.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

class ApiClient;

// Accounts: sign-in, registration, e-mail codes, passwords, profile, privacy.
class AuthService {
public:
    explicit AuthService(ApiClient &api) : _api(api) {}

    static AuthService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> login(QString email, QString password, std::optional<QString> emailCode);
    QCoro::Task<RawApiResponse> register_(QJsonObject fields);
    QCoro::Task<RawApiResponse> sendOtp(QString email, QString purpose);
    QCoro::Task<RawApiResponse> verifyOtp(QString email, QString code);
    QCoro::Task<RawApiResponse> resetPassword(QString email, QString code, QString newPassword);
    QCoro::Task<RawApiResponse> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<RawApiResponse> getProfile();
    QCoro::Task<RawApiResponse> updateProfile(QJsonObject fields);
    // With `forceRefresh` the read skips whatever is remembered or in flight
    // for that user and leaves nothing behind.
    QCoro::Task<RawApiResponse> getUser(qint64 userId, bool forceRefresh = false);
    // With `forceRefresh` (a retry after a failed read) the same skipping as getUser.
    QCoro::Task<RawApiResponse> getPrivacy(bool forceRefresh = false);
    QCoro::Task<RawApiResponse> updatePrivacy(QJsonObject settings);
    QCoro::Task<RawApiResponse> deleteAccount();

private:
    ApiClient &_api;

    static inline std::unique_ptr<AuthService> _instance;
};
