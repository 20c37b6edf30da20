#pragma once

#include "platform/async/task_helpers.h"
#include "platform/http/http_client.h"
#include "platform/navigation/navigator_key.h"
#include "services/api/api_response.h"
#include "services/api/presigned_upload.h"
#include "services/api/request_manager.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

class Clock;
class PreferencesStore;

// The client's only way to the REST API. One instance for the run; the token,
// the hooks and the shared objects are class-level. The access token travels
// as the query parameter "access_token", only to URLs under the API base.
class ApiClient {
public:
    static ApiClient &instance();

    // Test hook: drops the instance and every class-level value (token, flags,
    // hooks, manager, preferences) and points the next instance at `baseUrl`
    // (empty: the configured one) with time taken from `clock` (null: the system clock).
    static void resetForTesting(const QString &baseUrl, Clock *clock = nullptr);
    // Before the application object goes: the network managers' threads must
    // not run on while the application is torn down. Whoever waits on a request
    // is told it was cancelled; a later request starts on a new instance.
    static void closeNetwork();

    // Token.
    static void setToken(const std::optional<QString> &token);
    // One token refresh for a caller outside the HTTP path (the real-time
    // channel whose authentication was refused), shared with a refresh already
    // running. Yields true when a new token is current. Without one, the
    // session is cleared and its end announced through onSessionExpired (once),
    // exactly as after a failed refresh of a request.
    static QCoro::Task<bool> refreshSession();
    static std::optional<QString> token() { return _token; }
    static std::optional<QString> _extractUserIdFromToken(const QString &token);

    // Hooks installed by the session notifier and the keep-alive.
    static inline std::function<void()> onSessionExpired;
    static inline std::function<void(const QString &userId)> onTokenUserIdDetected;
    // A refresh made this token current (after the user-id notice of setToken).
    static inline std::function<void(const QString &token)> onTokenRefreshed;
    static inline std::function<QCoro::Task<>()> onTokenActivated;
    static inline std::function<QCoro::Task<>()> onTokenCleared;

    // Where a refreshed token is stored and a refused session is removed from;
    // installed at start-up with the opened preferences.
    static void setPreferences(std::shared_ptr<PreferencesStore> preferences);

    static RequestManager &requestManager();
    static NavigatorKey &navigatorKey();

    // Requests. HTTP failures come back as unsuccessful results; a body of
    // another type than T throws ApiDataTypeError; scheduled ones may throw
    // RequestCancelledException.
    template<typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> get(QString path, QVariantMap params = {})
    {
        co_return ApiResponse<T>::from(co_await _request(_options("GET", path, params, {})));
    }
    template<typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> getDeduped(QString path, bool bypassManager = false, QVariantMap params = {})
    {
        auto pending = requestManager().execute(_makeKey(path, params), _taskFor(_options("GET", path, params, {})),
                                                bypassManager);
        co_return ApiResponse<T>::from(co_await pending.wait());
    }
    // Writes. Once one has been accepted, the kept answers of reads of the
    // written resource are dropped (see readsOf); a refused one changed nothing.
    template<typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> post(QString path, HttpBody data = {})
    {
        QCoro::Task<RawApiResponse> writing = _write(_options("POST", path, {}, std::move(data)));
        co_return ApiResponse<T>::from(co_await std::move(writing));
    }
    template<typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> put(QString path, HttpBody data)
    {
        QCoro::Task<RawApiResponse> writing = _write(_options("PUT", path, {}, std::move(data)));
        co_return ApiResponse<T>::from(co_await std::move(writing));
    }
    // DELETE (a keyword in C++, hence the underscore).
    template<typename T = QJsonValue>
    QCoro::Task<ApiResponse<T>> delete_(QString path)
    {
        QCoro::Task<RawApiResponse> writing = _write(_options("DELETE", path, {}, {}));
        co_return ApiResponse<T>::from(co_await std::move(writing));
    }

    // Presigned uploads (presign, raw PUT to the storage, confirm). The path
    // only chooses the upload type; it is never requested.
    QCoro::Task<UploadResponse> upload(QString path, PickedFile file);
    // Reports the bytes sent so far and the total while the body goes out.
    QCoro::Task<UploadResponse> uploadBytes(QString path, QByteArray bytes, QString fileName,
                                            UploadProgress progress = {});

    void cancelGet(const QString &path);
    void invalidateRequestsWhere(const std::function<bool(const QString &key)> &test);
    // Drops the kept answers of GETs of that resource (any parameters): the
    // next read asks the server. One running keeps its callers.
    static void forgetReadsOf(const QString &path);
    // Drops the kept answers of every GET whose path starts with the prefix.
    static void forgetReadsUnder(const QString &pathPrefix);
    // Whether a read key (of _makeKey) reads the resource a write to
    // `writtenPath` changes: the same path, parameters and trailing slashes aside.
    static bool readsOf(const QString &key, const QString &writtenPath);
    static QString safeRequestPathForLog(const QString &path);

    template<typename T = QJsonValue>
    static ApiResponse<T> parseErrorResponse(const std::optional<QJsonValue> &body,
                                             const std::optional<QString> &transportMessage,
                                             std::optional<int> statusCode)
    {
        return ApiResponse<T>::from(_parseError(body, transportMessage, statusCode));
    }
    static RawApiResponse _handleError(const HttpException &failure);

    // The main HTTP client (uploads send their storage PUT on it).
    HttpClient &httpClient() { return *_client; }

private:
    ApiClient();

    static HttpRequestOptions _options(const QByteArray &method, const QString &path, const QVariantMap &query,
                                       HttpBody body);
    static RequestManager::TaskFactory _taskFor(HttpRequestOptions options);
    static QCoro::Task<RawApiResponse> _request(HttpRequestOptions options);
    static QCoro::Task<RawApiResponse> _write(HttpRequestOptions options);
    static RawApiResponse _parseError(const std::optional<QJsonValue> &body,
                                      const std::optional<QString> &transportMessage, std::optional<int> statusCode);

    static std::shared_ptr<HttpClient> _createClient();
    static std::unique_ptr<HttpClient> _createRefreshClient();
    static void _installInterceptors(HttpClient &client);
    static void _requestStep(HttpRequestOptions &request);

    // Token refresh and session expiry.
    static QCoro::Task<HttpErrorOutcome> _onError(HttpException failure);
    static QCoro::Task<HttpErrorOutcome> _handleFailure(HttpException failure);
    struct RefreshFlag;
    static QCoro::Task<HttpErrorOutcome> _refreshAndRetry(HttpException failure, QString safePath,
                                                          std::optional<QString> requestToken);
    static QCoro::Task<bool> _refreshOnce(RefreshFlag &flag, std::optional<QString> requestToken, QString successLine);
    static QCoro::Task<std::optional<QString>> _doRefreshToken();
    static QCoro::Task<> _persistRefreshedToken(QString token);
    static QCoro::Task<> _clearSessionAndNotify(std::optional<QString> requestToken);
    static QCoro::Task<bool> _removeStoredSession(QString requestToken);
    static bool _newerSessionExists(const QString &requestToken);
    static std::optional<QString> _storedToken();
    static std::optional<QString> _requestAccessToken(const HttpRequestOptions &request);

    static void _runTokenHook(const std::function<QCoro::Task<>()> &hook, const QString &name);
    static QCoro::Task<> _runTokenHookNow(std::function<QCoro::Task<>()> hook, QString name);

    static Clock &_clock();

    std::shared_ptr<HttpClient> _client;

    static inline std::unique_ptr<ApiClient> _instance;
    static inline std::optional<QString> _token;
    static inline bool _isRefreshing = false;
    static inline std::optional<Pending<bool>> _refreshInFlight; // the running refresh's outcome, for late callers
    static inline bool _sessionExpiryNotified = false;
    static inline std::unique_ptr<RequestManager> _requestManager;
    static inline std::unique_ptr<HttpClient> _refreshClient;
    static inline std::shared_ptr<PreferencesStore> _preferences;
    static inline std::optional<QString> _baseUrlOverride;
    static inline Clock *_clockOverride = nullptr;
    static QString _makeKey(const QString &path, const QVariantMap &params);
    // Whether an absolute URL lies under the API base: same scheme, host and
    // port, and a path below the base path (never a text prefix test).
    static bool _isUnderApiBase(const QString &url);
    friend class ApiClientTestAccess;
};
