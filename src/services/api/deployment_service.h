#pragma once

#include "models/deployment.h"

#include <QJsonObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class Clock;
class HttpCancelToken;
class HttpClient;

// A request of the release console that failed: the HTTP status of the
// answer that caused it, or none when no answer came (no connection, a time
// limit, cancellation, a refused address).
class DeploymentFailure : public std::exception {
public:
    explicit DeploymentFailure(std::optional<int> statusCode);

    const std::optional<int> &statusCode() const { return _statusCode; }
    // "DeploymentFailure(409)", or "DeploymentFailure(null)" without a status.
    QString text() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    std::optional<int> _statusCode;
    QByteArray _what;
};

// The release console's own client of the deployment administration API
// (API base URL + "/admin/deployments"). It sends the access token as a
// bearer header, asks for it afresh on every request and keeps no copy,
// follows no redirect, never refreshes the token, writes no log line and
// caches nothing. Every failure is thrown: DeploymentFailure for a refused or
// unanswered request, JsonTypeError for an answer that cannot be read.
// Without a token, after dispose(), or when the base URL is plain http to
// another machine than this one, nothing is sent and the call fails with 401
// (no token, disposed) or without a status (insecure address). UI thread only.
class DeploymentService {
public:
    using TokenSource = std::function<std::optional<QString>()>;

    struct CreateRequest {
        QString artifactId;
        QString idempotencyKey;
        QString operation;
        QString reason;
    };
    struct ApproveRequest {
        bool migrationConfirmed = false;
        QString reason;
        bool schemaCompatible = false;
    };
    struct SettingsPatch {
        bool enabled = false;
        qint64 maxBytes = 0;
        qint64 maxExpandedBytes = 0;
        qint64 maxFiles = 0;
        QList<qint64> operatorIds;
        QString reason;
    };

    // `apiBaseUrl` empty: the build setting. `clock` runs the time limits (system clock when null).
    explicit DeploymentService(TokenSource token, QString apiBaseUrl = {}, Clock *clock = nullptr);
    ~DeploymentService();

    const QString &baseUrl() const { return _baseUrl; }

    QCoro::Task<DeploymentCapabilities> capabilities();
    QCoro::Task<DeploymentSettings> health();
    QCoro::Task<DeploymentPage<DeploymentArtifact>> artifacts();
    QCoro::Task<DeploymentPage<DeploymentJob>> jobs();
    QCoro::Task<DeploymentJob> job(QString id);
    QCoro::Task<DeploymentActive> active();
    QCoro::Task<DeploymentJob> create(CreateRequest request);
    QCoro::Task<DeploymentJob> approve(QString id, ApproveRequest request);
    QCoro::Task<DeploymentJob> cancel(QString id, QString reason);
    QCoro::Task<DeploymentSettings> reloadSettings(QString reason);
    QCoro::Task<DeploymentSettings> patchSettings(SettingsPatch patch);
    // Ends every running request (they fail without a status); later calls fail with 401.
    void dispose();

    // The id as one path segment: all but letters, digits and -_.!~*'() percent-encoded.
    static QString encodeSegment(const QString &id);

private:
    TokenSource _token;
    QString _baseUrl;
    bool _secureAddress;
    std::shared_ptr<HttpCancelToken> _cancelToken;
    std::unique_ptr<HttpClient> _client;
    QCoro::Task<QJsonObject> _request(QString path, QByteArray method = "GET", std::optional<QJsonObject> data = {});
};
