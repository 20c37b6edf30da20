/*
 * Sends the REST calls, puts the access token on them and renews it when the server answers 401. A
 * call goes through _request or, for writes, through the request manager and _write; the main
 * client's interceptors add the token on the way out and take failures on the way back. A 401
 * leads from _onError through _handleFailure to one refresh and one retry, and a refresh that
 * yields no token ends the session in memory and in the preferences. The token, the refresh flag
 * and the hooks are static, so they outlast the instance and stay in force when closeNetwork drops
 * it. Several steps wait in the middle, which is why tokens are compared again after a wait.
 */
#include "services/api/api_client.h"

#include "config/app_config.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/http/http_exception.h"
#include "platform/http/query_encoding.h"
#include "platform/http/url_redaction.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "services/api/api_error_codes.h"
#include "services/api/api_error_parser.h"
#include "services/api/auth/stored_session.h"
#include "services/api/token_exempt_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString kTokenParam = QStringLiteral("access_token");
// The extra map keeps a copy of the token a request went out with, so that a later failure can be
// matched to the session it belonged to.
const QString kTokenExtra = QStringLiteral("api_client_access_token");
const QString kRefreshPath = QStringLiteral("/auth/refresh");

void log(const QString &message)
{
    logLine(QStringLiteral("ApiClient"), message);
}

// Without an override the configured base URL is asked for on each call; with one, the override
// wins.
QString apiBaseUrl(const std::optional<QString> &override)
{
    return override.value_or(AppConfig::apiBaseUrl());
}

// A 204 passes, while a 304 or a 401 does not and reaches the callers as a failure.
bool acceptsSuccess(int status)
{
    return status >= 200 && status < 300;
}

// The options both of the API's HTTP clients share; only their time limits differ.
HttpBaseOptions apiBaseOptions(const QString &baseUrl, Clock &clock, std::chrono::milliseconds connect,
                               std::chrono::milliseconds receive)
{
    HttpBaseOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeout = connect;
    options.receiveTimeout = receive;
    options.headers.insert("Content-Type", "application/json");
    options.validateStatus = acceptsSuccess;
    // Only a pointer is handed over, so the clock must outlive the client. That is why
    // resetForTesting closes the network before it switches clocks.
    options.clock = &clock;
    return options;
}

// A failure without any response, such as a connection that was not made, has no status and is
// logged as "null".
QString statusText(const std::optional<int> &status)
{
    return status ? QString::number(*status) : QStringLiteral("null");
}

} // namespace

// The client reads the base URL and the clock here, once. An override set later has no effect on
// an instance that already exists.
ApiClient::ApiClient() : _client(_createClient()) {}

// Created on first use and again on the first use after closeNetwork, so a reference to the old
// instance must not be kept across that call.
ApiClient &ApiClient::instance()
{
    if (!_instance)
        _instance.reset(new ApiClient());
    return *_instance;
}

void ApiClient::closeNetwork()
{
    // Whoever still waits on a queued or running request is told it was
    // cancelled, as at sign-out: a queued request would otherwise start on the
    // client about to go, and its waiter would never be resumed.
    if (_requestManager)
        _requestManager->clearAll();
    // A request still running holds its client (and that client its clock and
    // its manager): end the requests and the manager now.
    if (_instance)
        _instance->_client->abortAll();
    // The refresh client is separate from the instance's client and needs its own abort.
    if (_refreshClient)
        _refreshClient->abortAll();
    // This drops only the class's share of the main client: a _request still unwinding holds its
    // own shared pointer until it is done.
    _instance.reset();
    _refreshClient.reset();
}

void ApiClient::resetForTesting(const QString &baseUrl, Clock *clock)
{
    // Before the clock's owner goes.
    closeNetwork();
    _token.reset();
    _isRefreshing = false;
    _refreshInFlight.reset();
    _sessionExpiryNotified = false;
    onSessionExpired = {};
    onTokenUserIdDetected = {};
    onTokenRefreshed = {};
    onTokenActivated = {};
    onTokenCleared = {};
    // The manager was built with the old clock. Dropping it lets requestManager() build the next
    // one with the clock set below.
    _requestManager.reset();
    navigatorKey().attach(nullptr);
    _preferences.reset();
    // An empty text means no override, so apiBaseUrl falls back to the configuration. No instance
    // exists at this point, and the next one picks the value up.
    _baseUrlOverride = baseUrl.isEmpty() ? std::nullopt : std::optional<QString>(baseUrl);
    _clockOverride = clock;
}

Clock &ApiClient::_clock()
{
    return _clockOverride ? *_clockOverride : Clock::system();
}

// Has to run before the first refresh: without a store the refreshed token becomes current but is
// not kept for the next start.
void ApiClient::setPreferences(std::shared_ptr<PreferencesStore> preferences)
{
    _preferences = std::move(preferences);
}

// Made on first use with the clock of that moment, and kept until resetForTesting drops it;
// closeNetwork only clears its requests.
RequestManager &ApiClient::requestManager()
{
    if (!_requestManager)
        _requestManager = std::make_unique<RequestManager>(_clock());
    return *_requestManager;
}

NavigatorKey &ApiClient::navigatorKey()
{
    // A navigator holds on to its key until it is destroyed: the key lives for the whole run.
    static NavigatorKey key;
    return key;
}

// ---- client set-up --------------------------------------------------------

std::shared_ptr<HttpClient> ApiClient::_createClient()
{
    auto client = std::make_shared<HttpClient>(apiBaseOptions(apiBaseUrl(_baseUrlOverride), _clock(), 15s, 30s));
    _installInterceptors(*client);
    return client;
}

std::unique_ptr<HttpClient> ApiClient::_createRefreshClient()
{
    // No interceptors: a refresh never refreshes.
    return std::make_unique<HttpClient>(apiBaseOptions(apiBaseUrl(_baseUrlOverride), _clock(), 10s, 10s));
}

void ApiClient::_installInterceptors(HttpClient &client)
{
    // Clearing first keeps a second installation from running the token and error steps twice per
    // request.
    client.clearInterceptors();
    client.addInterceptor(HttpInterceptor{&ApiClient::_requestStep, {}, &ApiClient::_onError});
}

bool ApiClient::_isUnderApiBase(const QString &url)
{
    const QUrl target(url);
    const QUrl base(apiBaseUrl(_baseUrlOverride));
    if (target.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0
        || target.host().compare(base.host(), Qt::CaseInsensitive) != 0 || !target.userInfo().isEmpty())
        return false;
    const int defaultPort = base.scheme() == QLatin1String("https") ? 443 : 80;
    if (target.port(defaultPort) != base.port(defaultPort))
        return false;
    // Trailing slashes go, so that a base path of "/" becomes empty and then accepts any path on
    // the host, and "/api/" compares like "/api".
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    const QString path = target.path();
    return basePath.isEmpty() || path == basePath || path.startsWith(basePath + QLatin1Char('/'));
}

void ApiClient::_requestStep(HttpRequestOptions &request)
{
    if (!_token || _token->isEmpty() || TokenExemptRequest::isMarked(request))
        return;
    // A relative path is joined to the API base and needs no check; only a full URL can point to
    // another host.
    const bool absolute = request.path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                          || request.path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (absolute && !_isUnderApiBase(request.path))
        return; // no token leaves for another host
    request.query.insert(kTokenParam, *_token);
    // _requestAccessToken reads this copy first when the request fails, by which time _token may
    // already hold another value.
    request.extra.insert(kTokenExtra, *_token);
}

// ---- requests -------------------------------------------------------------

HttpRequestOptions ApiClient::_options(const QByteArray &method, const QString &path, const QVariantMap &query,
                                       HttpBody body)
{
    HttpRequestOptions options;
    options.method = method;
    options.path = path;
    options.query = query;
    options.body = std::move(body);
    return options;
}

// The factory owns a copy of the options, so it can be called after the caller has returned, and
// each call sends the same unchanged request.
RequestManager::TaskFactory ApiClient::_taskFor(HttpRequestOptions options)
{
    return [options] { return _request(options); };
}

QCoro::Task<RawApiResponse> ApiClient::_request(HttpRequestOptions options)
{
    // Holding the client here keeps it alive over the wait even if closeNetwork drops the instance
    // meanwhile.
    std::shared_ptr<HttpClient> client = instance()._client;
    try {
        const HttpResponse response = co_await client->send(std::move(options));
        RawApiResponse result;
        result.success = true;
        // An undefined body leaves the result without data, while a JSON null is passed on as
        // data.
        if (!response.data.isUndefined())
            result.data = response.data;
        result.statusCode = response.statusCode;
        result.retryable = false;
        co_return result;
    } catch (const HttpException &failure) {
        co_return _handleError(failure);
    }
}

QCoro::Task<RawApiResponse> ApiClient::_write(HttpRequestOptions options)
{
    // Copied now because the options are moved away on the next line and the path is needed once
    // the answer is in.
    const QString path = options.path;
    auto pending = requestManager().throttle(_taskFor(std::move(options)));
    std::optional<RawApiResponse> result;
    std::exception_ptr error;
    try {
        result = co_await pending.wait();
    } catch (...) {
        error = std::current_exception();
    }
    // A write that ended in an exception, for example a cancelled one, leaves here and drops no
    // kept answers.
    if (error)
        std::rethrow_exception(error);
    if (result->success)
        forgetReadsOf(path);
    co_return std::move(*result);
}

// Turns a failure into an unsuccessful result. A response with an undefined body counts as having
// none, which leaves the parser the failure's description and status to work with.
RawApiResponse ApiClient::_handleError(const HttpException &failure)
{
    std::optional<QJsonValue> body;
    if (failure.response() && !failure.response()->data.isUndefined())
        body = failure.response()->data;
    return _parseError(body, failure.description(), failure.statusCode());
}

RawApiResponse ApiClient::_parseError(const std::optional<QJsonValue> &body,
                                      const std::optional<QString> &transportMessage, std::optional<int> statusCode)
{
    return parseApiError(body, transportMessage, statusCode);
}

// ---- presigned uploads ------------------------------------------------------

QCoro::Task<UploadResponse> ApiClient::upload(QString path, PickedFile file)
{
    return PresignedUpload::upload(std::move(path), std::move(file));
}

QCoro::Task<UploadResponse> ApiClient::uploadBytes(QString path, QByteArray bytes, QString fileName,
                                                   UploadProgress progress)
{
    return PresignedUpload::uploadBytes(std::move(path), std::move(bytes), std::move(fileName), std::move(progress));
}

// The key is the one _makeKey builds for a GET without parameters; a GET with parameters is kept
// under a longer key.
void ApiClient::cancelGet(const QString &path)
{
    requestManager().cancel(QStringLiteral("GET:") + path);
}

void ApiClient::forgetReadsOf(const QString &path)
{
    requestManager().forgetAnswersWhere([&path](const QString &key) { return readsOf(key, path); });
}

void ApiClient::forgetReadsUnder(const QString &pathPrefix)
{
    // The comparison is on plain text: the prefix "/posts/1" also matches the keys of "/posts/12".
    const QString keyPrefix = QStringLiteral("GET:") + pathPrefix;
    requestManager().forgetAnswersWhere([&keyPrefix](const QString &key) { return key.startsWith(keyPrefix); });
}

void ApiClient::invalidateRequestsWhere(const std::function<bool(const QString &key)> &test)
{
    requestManager().invalidateWhere(test);
}

// Equal reads must give equal keys or they are not shared. Since the map is sorted, page=2 and
// limit=20 on "/posts" give "GET:/posts?limit=20&page=2" in whatever order they were added.
QString ApiClient::_makeKey(const QString &path, const QVariantMap &params)
{
    if (params.isEmpty())
        return QStringLiteral("GET:") + path;
    // QMap orders keys by QString::operator<, that is by UTF-16 code unit.
    QStringList pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + queryValueText(it.value());
    return QStringLiteral("GET:") + path + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

bool ApiClient::readsOf(const QString &key, const QString &writtenPath)
{
    // The key "GET:/posts/7/?page=2" loses its method, its parameters and its last slash and
    // equals a write to "/posts/7". A read of "/posts/7/likes" does not match that write.
    const auto resource = [](QString path) {
        path = path.section(QLatin1Char('?'), 0, 0);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    };
    return key.startsWith(QLatin1String("GET:")) && resource(key.mid(4)) == resource(writtenPath);
}

QString ApiClient::safeRequestPathForLog(const QString &path)
{
    return redactUrlForLog(path);
}

// ---- token ----------------------------------------------------------------

void ApiClient::setToken(const std::optional<QString> &token)
{
    // A token of spaces alone counts as none and takes the sign-out way below.
    const bool valid = token && !token->trimmed().isEmpty();
    _token = valid ? token : std::nullopt;
    if (!valid) {
        _runTokenHook(onTokenCleared, QStringLiteral("clear"));
        return;
    }
    // A new token means a session whose end has not been announced yet.
    _sessionExpiryNotified = false;
    // A token whose user id can't be read is still made current; only the user-id notice is left
    // out.
    const std::optional<QString> userId = _extractUserIdFromToken(*token);
    if (!userId) {
        log(QStringLiteral("setToken: failed to extract user id from token"));
    } else if (onTokenUserIdDetected) {
        // An exception from the listener is logged and stops here, so the activation hook below
        // still runs.
        try {
            onTokenUserIdDetected(*userId);
        } catch (...) {
            log(QStringLiteral("onUserIdDetected callback failed errorType=")
                + errorTypeName(std::current_exception()));
        }
    }
    _runTokenHook(onTokenActivated, QStringLiteral("activation"));
}

// Reads the "sub" claim of a JWT: three parts split by dots, the middle one being JSON in URL-safe
// Base64. Any step that fails gives nullopt instead of throwing.
std::optional<QString> ApiClient::_extractUserIdFromToken(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    QString middle = parts.at(1);
    middle.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // Base64 turns three bytes into four characters, so a remainder of one character can't come
    // from whole bytes.
    if (middle.size() % 4 == 1)
        return std::nullopt;
    // Restores the padding that JWTs leave out: a length of 10 leaves 2 and gets "==", 11 leaves 3
    // and gets "=", and 12 gets none.
    middle += QString(middle.size() % 4 == 2 ? 2 : middle.size() % 4 == 3 ? 1 : 0, QLatin1Char('='));
    const auto decoded = QByteArray::fromBase64Encoding(middle.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString text = QString::fromUtf8(*decoded);
    // Invalid bytes are decoded to U+FFFD, so finding that character means the text was not UTF-8.
    // A payload that really contains it is refused as well.
    if (text.contains(QChar::ReplacementCharacter))
        return std::nullopt; // not UTF-8
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // For anything but an object, object() is empty, so looking up "sub" before the isObject test
    // does no harm.
    const QJsonValue sub = document.object().value(QLatin1String("sub"));
    if (!document.isObject() || sub.isUndefined() || sub.isNull())
        return std::nullopt;
    return apiErrorTextForm(sub);
}

// Starts the hook without waiting, since setToken is not a coroutine. Where the order matters, as
// in _clearSessionAndNotify, _runTokenHookNow is awaited instead.
void ApiClient::_runTokenHook(const std::function<QCoro::Task<>()> &hook, const QString &name)
{
    startDetached(_runTokenHookNow(hook, name), QStringLiteral("ApiClient token hook"));
}

// The hook is taken by value: the coroutine may still run when the static field is replaced or
// emptied. An unset hook does nothing, and one that throws is only logged, so callers can go on
// with their own steps.
QCoro::Task<> ApiClient::_runTokenHookNow(std::function<QCoro::Task<>()> hook, QString name)
{
    if (!hook)
        co_return;
    try {
        co_await hook();
    } catch (...) {
        log(QStringLiteral("token ") + name + QStringLiteral(" hook failed errorType=")
            + errorTypeName(std::current_exception()));
    }
}

// ---- token refresh and session expiry --------------------------------------

std::optional<QString> ApiClient::_requestAccessToken(const HttpRequestOptions &request)
{
    // The copy in the extra map comes first, then the query parameter. A request sent without a
    // token gives nullopt, which _clearSessionAndNotify treats as belonging to no current session.
    const QVariant recorded = request.extra.value(kTokenExtra);
    if (recorded.typeId() == QMetaType::QString && !recorded.toString().isEmpty())
        return recorded.toString();
    const QVariant sent = request.query.value(kTokenParam);
    if (sent.typeId() == QMetaType::QString && !sent.toString().isEmpty())
        return sent.toString();
    return std::nullopt;
}

QCoro::Task<HttpErrorOutcome> ApiClient::_onError(HttpException failure)
{
    const QString safePath = safeRequestPathForLog(failure.request().path);
    std::optional<HttpErrorOutcome> outcome;
    std::exception_ptr thrown;
    // Whatever goes wrong while a failure is handled must still end the request. An exception from
    // here becomes an Unknown failure of the same request, so the caller gets an ordinary error
    // result.
    try {
        outcome = co_await _handleFailure(failure);
    } catch (...) {
        thrown = std::current_exception();
    }
    if (outcome)
        co_return std::move(*outcome);
    log(QStringLiteral("onError interceptor failed path=") + safePath + QStringLiteral(" errorType=")
        + errorTypeName(thrown));
    co_return HttpException(HttpErrorKind::Unknown, failure.request());
}

QCoro::Task<HttpErrorOutcome> ApiClient::_handleFailure(HttpException failure)
{
    const RawApiResponse parsed = _handleError(failure);
    const QString safePath = safeRequestPathForLog(failure.request().path);
    log(QStringLiteral("request failed path=") + safePath + QStringLiteral(" status=")
        + statusText(failure.statusCode()) + QStringLiteral(" code=") + parsed.code.value_or(QStringLiteral("none"))
        + QStringLiteral(" errorType=") + httpErrorKindName(failure.kind()));
    const std::optional<QString> requestToken = _requestAccessToken(failure.request());

    // Tested before the status, because this code ends the session whatever status it came with; a
    // refresh would not help.
    if (parsed.code == ApiErrorCodes::accountDisabled) {
        co_await _clearSessionAndNotify(requestToken);
        co_return failure;
    }
    if (failure.statusCode() != 401)
        co_return failure;

    log(QStringLiteral("401 caught on ") + safePath + QStringLiteral(", isRefreshing=")
        + (_isRefreshing ? QStringLiteral("true") : QStringLiteral("false")));
    // Reached when the refresh path is requested through the main client. _doRefreshToken uses a
    // client without interceptors and does not come by here.
    if (failure.request().path == kRefreshPath) {
        log(QStringLiteral("401 on /auth/refresh itself — giving up"));
        co_await _clearSessionAndNotify(requestToken);
        co_return failure;
    }
    // This also ends the retry loop: _refreshAndRetry holds the flag while it repeats the request,
    // so a second 401 on the repeat stops here instead of starting another refresh.
    if (_isRefreshing) {
        log(QStringLiteral("refresh already in progress, skipping duplicate"));
        co_return failure;
    }
    co_return co_await _refreshAndRetry(std::move(failure), safePath, requestToken);
}

// Marks a refresh as running from its creation until it is released or
// destroyed, whichever comes first.
struct ApiClient::RefreshFlag {
    RefreshFlag() { _isRefreshing = true; }
    RefreshFlag(const RefreshFlag &) = delete;
    RefreshFlag &operator=(const RefreshFlag &) = delete;
    ~RefreshFlag() { release(); }

    void release()
    {
        // After an early release the destructor must do nothing, or it would lower a flag that
        // another refresh has raised in the meantime.
        if (!_held)
            return;
        _held = false;
        _isRefreshing = false;
        log(QStringLiteral("refresh attempt finished, isRefreshing=false"));
    }

private:
    bool _held = true;
};

QCoro::Task<HttpErrorOutcome> ApiClient::_refreshAndRetry(HttpException failure, QString safePath,
                                                          std::optional<QString> requestToken)
{
    // Whatever way this step is left, the flag drops first (before any session clearing).
    log(QStringLiteral("starting token refresh..."));
    // Lives until the function returns and so covers the retry as well as the refresh.
    RefreshFlag flag;
    QCoro::Task<bool> refreshing =
        _refreshOnce(flag, requestToken, QStringLiteral("refresh OK, retrying original request"));
    // Without a new token the caller gets the original 401; _refreshOnce has dealt with the
    // session by then.
    if (!co_await std::move(refreshing))
        co_return failure;

    HttpRequestOptions again = failure.request();
    // The old token is taken out of both places so that _requestStep puts the current one on the
    // repeated request.
    again.query.remove(kTokenParam);
    again.extra.remove(kTokenExtra);
    std::shared_ptr<HttpClient> client = instance()._client;
    std::exception_ptr retryError;
    try {
        HttpResponse answer = co_await client->send(again);
        log(QStringLiteral("retry succeeded"));
        co_return answer;
    } catch (...) {
        retryError = std::current_exception();
    }
    // The caller sees the error of the retry, not the first 401, since that is the latest answer
    // to the request.
    log(QStringLiteral("retry failed path=") + safePath + QStringLiteral(" errorType=") + errorTypeName(retryError));
    try {
        std::rethrow_exception(retryError);
    } catch (const HttpException &retryFailure) {
        co_return retryFailure;
    } catch (...) {
        co_return HttpException(HttpErrorKind::Unknown, again);
    }
}

QCoro::Task<bool> ApiClient::refreshSession()
{
    // A caller arriving during a refresh waits for its outcome, so two refreshes don't run side by
    // side with the same token.
    if (_refreshInFlight) {
        QCoro::Task<bool> joining = _refreshInFlight->wait();
        const bool refreshed = co_await std::move(joining);
        co_return refreshed;
    }
    // A request is being repeated with the token a refresh has just made current.
    if (_isRefreshing)
        co_return _token.has_value();
    log(QStringLiteral("starting token refresh for the real-time channel..."));
    RefreshFlag flag;
    QCoro::Task<bool> refreshing = _refreshOnce(flag, _token, QStringLiteral("refresh OK"));
    const bool refreshed = co_await std::move(refreshing);
    co_return refreshed;
}

// One refresh under `flag`: a new token becomes current; without one the
// session `requestToken` belongs to is cleared (the flag dropped first).
// Whoever asks meanwhile gets the same outcome.
QCoro::Task<bool> ApiClient::_refreshOnce(RefreshFlag &flag, std::optional<QString> requestToken, QString successLine)
{
    Pending<bool> outcome;
    // Both copies stand for one outcome: late callers wait on the stored one, and completing the
    // local one below resumes them.
    _refreshInFlight = outcome;
    bool refreshed = false;
    std::exception_ptr thrown;
    try {
        QCoro::Task<std::optional<QString>> refreshing = _doRefreshToken();
        const std::optional<QString> newToken = co_await std::move(refreshing);
        if (newToken) {
            log(successLine);
            setToken(newToken);
            if (onTokenRefreshed)
                onTokenRefreshed(*newToken);
            refreshed = true;
        } else {
            // Released before the clearing, whose hooks may lead to new requests; those must not
            // find a refresh that is already over.
            flag.release();
            // If the token went away during the refresh, for example by a sign-out, there is no
            // session left to clear.
            if (_token)
                co_await _clearSessionAndNotify(requestToken);
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    // Emptied before the waiters are told, so that one of them asking again starts a new refresh
    // rather than joining a finished one.
    _refreshInFlight.reset();
    // Completed after an exception too, with false, because callers that joined would otherwise
    // wait for good.
    outcome.complete(refreshed);
    if (thrown)
        std::rethrow_exception(thrown);
    co_return refreshed;
}

// Asks the server for a new token and stores it. Each failure is logged and gives nullopt, which
// _refreshOnce takes as the end of the session; making the token current is also left to
// _refreshOnce.
QCoro::Task<std::optional<QString>> ApiClient::_doRefreshToken()
{
    Clock &clock = _clock();
    const qint64 startedAt = clock.nowMs();
    const auto elapsed = [&clock, startedAt] { return QString::number(clock.nowMs() - startedAt); };
    if (!_token) {
        log(QStringLiteral("_doRefreshToken: token is null, abort"));
        co_return std::nullopt;
    }
    if (!_refreshClient)
        _refreshClient = _createRefreshClient();
    log(QStringLiteral("_doRefreshToken: step1 setting query param..."));
    // This client has no interceptor to add the token. It is reused between refreshes, so the
    // token has to be set anew each time.
    _refreshClient->setBaseQuery(QVariantMap{{kTokenParam, *_token}});

    std::optional<QString> newToken;
    try {
        log(QStringLiteral("_doRefreshToken: step2 calling POST /auth/refresh..."));
        HttpRequestOptions refresh;
        refresh.method = "POST";
        refresh.path = kRefreshPath;
        const HttpResponse response =
            co_await withTimeout(_refreshClient->send(refresh), 8s, QStringLiteral("token refresh"), clock);
        log(QStringLiteral("_doRefreshToken: step3 got response status=") + QString::number(response.statusCode)
            + QStringLiteral(" in ") + elapsed() + QStringLiteral("ms"));
        // Stricter than acceptsSuccess: a 201 or 204 passes the client but brings no usable token
        // here.
        if (response.statusCode != 200 || response.data.isUndefined() || response.data.isNull()) {
            log(QStringLiteral("_doRefreshToken: non-200 status=") + QString::number(response.statusCode));
            co_return std::nullopt;
        }
        const QJsonValue value = apiDataAs<QJsonObject>(response.data).value(kTokenParam);
        // A missing or null token goes on to the empty-token case below. A number or an object
        // throws and is caught at the end of this block as a failed refresh.
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            throw ApiDataTypeError("ApiDataTypeError: access_token is not a text");
        const QString token = value.toString();
        log(QStringLiteral("_doRefreshToken: step4 newToken=")
            + (value.isString() ? QStringLiteral("yes(%1chars)").arg(token.size()) : QStringLiteral("no")));
        if (token.isEmpty()) {
            log(QStringLiteral("_doRefreshToken: newToken was empty/null in response body"));
            co_return std::nullopt;
        }
        newToken = token;
    } catch (...) {
        log(QStringLiteral("_doRefreshToken failed after ") + elapsed() + QStringLiteral("ms errorType=")
            + errorTypeName(std::current_exception()));
        co_return std::nullopt;
    }
    // Stored before _refreshOnce makes it current. A failed store is only logged, so the new token
    // still serves for this run.
    co_await _persistRefreshedToken(*newToken);
    log(QStringLiteral("token refreshed (total ") + elapsed() + QStringLiteral("ms)"));
    co_return newToken;
}

QCoro::Task<> ApiClient::_persistRefreshedToken(QString token)
{
    log(QStringLiteral("_doRefreshToken: step5 persisting new token to preferences..."));
    std::exception_ptr failure;
    try {
        // Thrown into the catch below, so that a missing store is reported in the same way as a
        // failed write.
        if (!_preferences)
            throw std::logic_error("no preferences store installed");
        co_await _preferences->setString(StoredSession::accessTokenKey, token);
        log(QStringLiteral("_doRefreshToken: step6 persisted OK"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    log(QStringLiteral("_doRefreshToken: step6 persist failed errorType=") + errorTypeName(failure));
}

std::optional<QString> ApiClient::_storedToken()
{
    return _preferences ? StoredSession(_preferences).token() : std::nullopt;
}

// Callers have emptied _token before asking, so any value in it comes from a later sign-in. With
// an empty _token and request token A, a stored B gives true, while a stored A or nothing stored
// gives false.
bool ApiClient::_newerSessionExists(const QString &requestToken)
{
    const std::optional<QString> stored = _storedToken();
    return _token.has_value() || (stored && *stored != requestToken);
}

QCoro::Task<> ApiClient::_clearSessionAndNotify(std::optional<QString> requestToken)
{
    // Read before the flag is raised, so that only the first of several failures of one session
    // announces its end.
    const bool firstNotice = !_sessionExpiryNotified;
    _sessionExpiryNotified = true;
    log(QStringLiteral("clearing session (was=") + (_token ? QStringLiteral("set") : QStringLiteral("null"))
        + QLatin1Char(')'));
    // A late failure of a request sent with token A must not end a session that now runs on token
    // B. The flag is lowered again, so B's own end can still be announced.
    if (!requestToken || !_token || *requestToken != *_token) {
        _sessionExpiryNotified = false;
        log(QStringLiteral("skipped stale in-memory session cleanup"));
        co_return;
    }

    // Emptied before the first wait: requests sent from now on carry no token, and a second
    // failure of the same session stops at the check above.
    _token.reset();
    co_await _runTokenHookNow(onTokenCleared, QStringLiteral("clear"));

    bool newerSession = false;
    std::exception_ptr prefsFailure;
    try {
        newerSession = co_await _removeStoredSession(*requestToken);
    } catch (...) {
        prefsFailure = std::current_exception();
    }
    if (prefsFailure) {
        log(QStringLiteral("prefs cleanup failed errorType=") + errorTypeName(prefsFailure));
        // If the stored session could not be removed, the user is still told that the session has
        // ended.
        newerSession = false;
    }

    if (newerSession)
        _sessionExpiryNotified = false;
    // A sign-in during the waits above sets _token again, and then the notice would hit the wrong
    // session.
    if (firstNotice && !newerSession && !_token && onSessionExpired) {
        try {
            onSessionExpired();
        } catch (...) {
            log(QStringLiteral("onSessionExpired callback failed errorType=")
                + errorTypeName(std::current_exception()));
        }
    }
}

QCoro::Task<bool> ApiClient::_removeStoredSession(QString requestToken)
{
    // Sign-in may store a new session between these waits: compare again before each removal.
    const std::shared_ptr<PreferencesStore> preferences = _preferences;
    const bool newer = _newerSessionExists(requestToken);
    // With nothing stored there is nothing to remove and the result is false, so the caller still
    // announces the end of the session.
    if (newer || !preferences || _storedToken() != requestToken) {
        log(QStringLiteral("skipped stale persisted session cleanup"));
        co_return newer;
    }
    // The request token goes along so that the removal is tied to the session stored under it, not
    // to one saved while the keys are being removed.
    QCoro::Task<bool> removing = StoredSession(preferences)
                                     .removeKeys({StoredSession::currentUserIdKey, StoredSession::currentUserJsonKey,
                                                  StoredSession::accessTokenKey},
                                                 SessionToEnd::storedUnder(requestToken));
    co_await std::move(removing);
    // Asked again because a sign-in may have come during the removal; the caller then leaves out
    // the expiry notice.
    const bool newerNow = _newerSessionExists(requestToken);
    log(QStringLiteral("cleared persisted session"));
    co_return newerNow;
}
