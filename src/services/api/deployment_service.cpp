/*
 * Talks to the deployment administration API through an HttpClient of its own. The constructor
 * settles the base URL, decides once whether that address may be used and sets the limits; each
 * endpoint method then builds a path and body, passes them to _request and parses the object that
 * comes back. _request is the single gate: token, disposal and address are checked there before
 * anything is sent, and HTTP errors become DeploymentFailure there. All requests share one cancel
 * token, so dispose() ends them together and the service cannot be used again.
 */
#include "services/api/deployment_service.h"

#include "config/app_config.h"
#include "platform/http/http_cancel_token.h"
#include "platform/http/http_client.h"
#include "platform/http/http_exception.h"
#include "platform/json/json_errors.h"
#include "platform/network/loopback_address.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

namespace {

// Plain http is accepted only to this machine (a backend under development or test).
bool isSecureAddress(const QString &baseUrl)
{
    // QUrl gives scheme and host in lower case, so "HTTPS" matches too. An address without a
    // scheme fails both scheme tests and is refused.
    const QUrl url(baseUrl);
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // The host comes without port and without the brackets of an IPv6 address, so "::1" is what
    // reaches the loopback check.
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    return isLoopbackAddress(host);
}

} // namespace

// `_what` is built by text(), which reads `_statusCode`; this works because `_statusCode` is
// declared first and so initialised first. The bytes are stored since what() returns a pointer
// into them.
DeploymentFailure::DeploymentFailure(std::optional<int> statusCode) : _statusCode(statusCode), _what(text().toUtf8()) {}

QString DeploymentFailure::text() const
{
    return QStringLiteral("DeploymentFailure(%1)")
        .arg(_statusCode ? QString::number(*_statusCode) : QStringLiteral("null"));
}

DeploymentService::DeploymentService(TokenSource token, QString apiBaseUrl, Clock *clock)
    : _token(std::move(token)), _cancelToken(std::make_shared<HttpCancelToken>())
{
    QString base = apiBaseUrl.isEmpty() ? AppConfig::apiBaseUrl() : apiBaseUrl;
    // Removes all slashes at the end, so a base ending in "/api//" becomes "/api" and the path
    // added next does not start with a double slash.
    base.remove(QRegularExpression(QStringLiteral("/+$")));
    _baseUrl = base + QStringLiteral("/admin/deployments");
    _secureAddress = isSecureAddress(_baseUrl);
    HttpBaseOptions options;
    options.baseUrl = _baseUrl;
    options.connectTimeout = std::chrono::seconds(15);
    options.receiveTimeout = std::chrono::seconds(30);
    // Only 2xx counts as success. As _request also turns redirects off, a 302 is not accepted as
    // an answer either.
    options.validateStatus = [](int status) { return status >= 200 && status < 300; };
    options.clock = clock;
    _client = std::make_unique<HttpClient>(std::move(options));
}

// Defined here and not in the header because destroying the HttpClient needs its full type, which
// the header only forward-declares.
DeploymentService::~DeploymentService()
{
    dispose();
}

void DeploymentService::dispose()
{
    // Makes a second call harmless, as when the destructor runs after an explicit dispose().
    if (_cancelToken->isCancelled())
        return;
    // Cancelled before the abort, so a call made while requests are being ended already finds the
    // service disposed.
    _cancelToken->cancel();
    _client->abortAll();
}

QString DeploymentService::encodeSegment(const QString &id)
{
    // An id "a/b c" becomes "a%2Fb%20c", so a slash inside an id cannot add a path segment. The
    // encoded result is plain ASCII, which makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral("!~*'()")));
}

QCoro::Task<QJsonObject> DeploymentService::_request(QString path, QByteArray method, std::optional<QJsonObject> data)
{
    // An empty function would throw when called, so a missing token source is treated as having no
    // token.
    const std::optional<QString> token = _token ? _token() : std::nullopt;
    // This 401 is made here without asking the server. It is tested before the address, so with
    // neither a token nor an accepted address the caller gets 401. As _request is a coroutine, the
    // exception surfaces when the task is awaited, not at the call.
    if (!token || token->isEmpty() || _cancelToken->isCancelled())
        throw DeploymentFailure(401);
    // Must stay ahead of the lines that put the token into a header and send it.
    if (!_secureAddress)
        throw DeploymentFailure(std::nullopt);
    HttpRequestOptions request;
    request.method = method;
    request.path = _baseUrl + path; // absolute, so that the empty path is the base itself
    request.headers.insert("Authorization", "Bearer " + token->toUtf8());
    request.followRedirects = false;
    request.cancelToken = _cancelToken;
    // An unset `data` leaves the request without a body, as in the GET calls.
    if (data)
        request.body = QJsonValue(*data);
    // Declared outside the try block because it is read after it.
    HttpResponse answer;
    try {
        QCoro::Task<HttpResponse> sending = _client->send(std::move(request));
        answer = co_await std::move(sending);
    } catch (const HttpException &failure) {
        // Only the status survives the translation. Exceptions of other types pass through
        // unchanged.
        throw DeploymentFailure(failure.response() ? std::optional<int>(failure.response()->statusCode) : std::nullopt);
    }
    // Applies to successful answers as well: a 2xx with an empty body or a JSON array ends in this
    // exception.
    if (!answer.data.isObject())
        throw JsonTypeError("JsonTypeError: the answer is not a JSON object");
    co_return answer.data.toObject();
}

QCoro::Task<DeploymentCapabilities> DeploymentService::capabilities()
{
    QCoro::Task<QJsonObject> request = _request(QStringLiteral("/capabilities"));
    co_return DeploymentCapabilities::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentSettings> DeploymentService::health()
{
    QCoro::Task<QJsonObject> request = _request(QStringLiteral("/settings/health"));
    co_return DeploymentSettings::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentPage<DeploymentArtifact>> DeploymentService::artifacts()
{
    QCoro::Task<QJsonObject> request = _request(QStringLiteral("/artifacts"));
    co_return DeploymentVocabulary::artifactPage(co_await std::move(request));
}

QCoro::Task<DeploymentPage<DeploymentJob>> DeploymentService::jobs()
{
    // The empty path is the collection itself: GET lists the jobs here, and POST in create() adds
    // one.
    QCoro::Task<QJsonObject> request = _request(QString());
    co_return DeploymentVocabulary::jobPage(co_await std::move(request));
}

QCoro::Task<DeploymentJob> DeploymentService::job(QString id)
{
    QCoro::Task<QJsonObject> request = _request(QLatin1Char('/') + encodeSegment(id));
    co_return DeploymentJob::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentActive> DeploymentService::active()
{
    QCoro::Task<QJsonObject> request = _request(QStringLiteral("/active"));
    co_return DeploymentActive::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentJob> DeploymentService::create(CreateRequest create)
{
    // The idempotency key is the caller's and none is generated here, so whoever repeats a request
    // must pass the same key for the two to be recognisable as one.
    const QJsonObject body{{QStringLiteral("artifact_id"), create.artifactId},
                           {QStringLiteral("operation"), create.operation},
                           {QStringLiteral("reason"), create.reason},
                           {QStringLiteral("idempotency_key"), create.idempotencyKey}};
    QCoro::Task<QJsonObject> request = _request(QString(), "POST", body);
    co_return DeploymentJob::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentJob> DeploymentService::approve(QString id, ApproveRequest approval)
{
    // Both confirmations are always sent and start out false, so a caller that forgets one sends
    // an explicit no.
    const QJsonObject body{{QStringLiteral("reason"), approval.reason},
                           {QStringLiteral("migration_confirmed"), approval.migrationConfirmed},
                           {QStringLiteral("schema_compatible"), approval.schemaCompatible}};
    QCoro::Task<QJsonObject> request =
        _request(QLatin1Char('/') + encodeSegment(id) + QStringLiteral("/approve"), "POST", body);
    co_return DeploymentJob::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentJob> DeploymentService::cancel(QString id, QString reason)
{
    // Cancels the job on the server, whereas dispose() only ends this client's own requests.
    QCoro::Task<QJsonObject> request = _request(QLatin1Char('/') + encodeSegment(id) + QStringLiteral("/cancel"),
                                                "POST", QJsonObject{{QStringLiteral("reason"), reason}});
    co_return DeploymentJob::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentSettings> DeploymentService::reloadSettings(QString reason)
{
    QCoro::Task<QJsonObject> request =
        _request(QStringLiteral("/settings/reload"), "POST", QJsonObject{{QStringLiteral("reason"), reason}});
    co_return DeploymentSettings::fromJson(co_await std::move(request));
}

QCoro::Task<DeploymentSettings> DeploymentService::patchSettings(SettingsPatch patch)
{
    // An empty operator list is sent as an empty array, not left out.
    QJsonArray operators;
    for (qint64 id : std::as_const(patch.operatorIds))
        operators.append(id);
    // Although the verb is PATCH, all six fields go out each time. A caller changing one limit
    // must fill in the rest from the current settings; a fresh SettingsPatch with only maxFiles
    // set would also send enabled=false, zero for both byte limits and no operators.
    const QJsonObject body{
        {QStringLiteral("enabled"), patch.enabled},    {QStringLiteral("operator_ids"), operators},
        {QStringLiteral("max_bytes"), patch.maxBytes}, {QStringLiteral("max_expanded_bytes"), patch.maxExpandedBytes},
        {QStringLiteral("max_files"), patch.maxFiles}, {QStringLiteral("reason"), patch.reason}};
    QCoro::Task<QJsonObject> request = _request(QStringLiteral("/settings"), "PATCH", body);
    co_return DeploymentSettings::fromJson(co_await std::move(request));
}
