/*
 * Runs one HTTP exchange as a coroutine: the prepared request goes to the manager, and the
 * finished reply becomes an HttpResponse or an HttpException. Meanwhile the reply's signals drive
 * an ExchangeWatch, which keeps at most one timer, for the current phase, and aborts the reply
 * when that timer or the cancel token fires. The watch itself throws nothing: it records the
 * reason, the reply's end wakes run(), and run() throws. The outcome is tested in a fixed order:
 * reply gone, own abort, transport error, refused status.
 */
#include "network/qt_http_transport.h"

#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/http/http_cancel_token.h"
#include "platform/http/http_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

namespace {

// The order of the values matters: enter() compares them and only moves forward.
enum class Phase { Connecting, Sending, Receiving, Done };

// Watches one reply and aborts it when the limit of its current phase runs out.
class ExchangeWatch {
public:
    ExchangeWatch(QNetworkReply *reply, Clock &clock, HttpTransport::Limits limits)
        : _reply(reply), _clock(clock), _limits(limits)
    {
        arm(_limits.connect, HttpErrorKind::ConnectTimeout);
    }
    ~ExchangeWatch() { _timer.cancel(); }

    // With a total of 1000, a report of 400 starts or renews the send limit, and 1000 moves on to
    // Receiving. Later upload reports are ignored, so they can't bring the send limit back.
    void onUploadProgress(qint64 sent, qint64 total)
    {
        if (_phase == Phase::Connecting && sent > 0)
            enter(Phase::Sending);
        if (_phase != Phase::Sending)
            return;
        if (sent >= total)
            enter(Phase::Receiving);
        else
            arm(_limits.send, HttpErrorKind::SendTimeout);
    }
    // Headers or data may come before the upload is complete, or without one; either way the
    // exchange goes straight to Receiving. From then on each sign of progress renews the limit.
    void onAnswerProgress()
    {
        if (_phase != Phase::Receiving)
            enter(Phase::Receiving);
        else
            arm(_limits.receive, HttpErrorKind::ReceiveTimeout);
    }
    void onFinished()
    {
        // Once Done, a late timeout or cancellation can't turn a finished answer into an abort.
        _phase = Phase::Done;
        _timer.cancel();
    }
    void abortFor(HttpErrorKind kind)
    {
        if (_phase == Phase::Done || _abortedFor)
            return;
        // Recorded before abort(), which can emit finished before it returns; the first reason is
        // the one kept.
        _abortedFor = kind;
        if (_reply)
            _reply->abort();
    }
    std::optional<HttpErrorKind> abortedFor() const { return _abortedFor; }

private:
    void enter(Phase phase)
    {
        if (_phase == Phase::Done || phase <= _phase)
            return;
        _phase = phase;
        if (phase == Phase::Sending)
            arm(_limits.send, HttpErrorKind::SendTimeout);
        else
            arm(_limits.receive, HttpErrorKind::ReceiveTimeout);
    }
    // Replaces the running timer, so a limit measures the silence since the last progress, not the
    // whole phase: with a receive limit of 10 s, data after 8 s moves the deadline to 18 s.
    // Without a limit the phase may last indefinitely.
    void arm(std::optional<std::chrono::milliseconds> limit, HttpErrorKind kind)
    {
        _timer.cancel();
        if (!limit)
            return;
        // The callback holds a bare this, which is why the destructor cancels the timer.
        _timer = _clock.singleShot(*limit, _reply, [this, kind] { abortFor(kind); });
    }

    QPointer<QNetworkReply> _reply;
    Clock &_clock;
    HttpTransport::Limits _limits;
    Phase _phase = Phase::Connecting;
    TimerHandle _timer;
    std::optional<HttpErrorKind> _abortedFor;
};

// Never fails: an empty or blank body gives Undefined, and text that isn't JSON comes back as a
// string.
QJsonValue decodeJson(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // A bare scalar ("true", "42", "\"ok\"") is valid JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size check keeps lists out: "42" becomes [42] and gives 42, but "1,2" becomes [1,2] and
    // stays a string.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().first();
    return QJsonValue(QString::fromUtf8(body));
}

bool isTransportError(QNetworkReply::NetworkError error)
{
    // Connection (1-99) and proxy (101-199) errors break the exchange even after
    // a status line arrived; Qt reports other statuses (400 included) as
    // content, protocol or server errors, which are answers like any other.
    const int code = static_cast<int>(error);
    // ConnectionRefusedError (1) counts; NoError (0) and ContentNotFoundError (203, a 404) don't.
    return code > 0 && code < 200;
}

HttpResponse readAnswer(QNetworkReply &reply, const HttpRequestOptions &request)
{
    HttpResponse response;
    response.request = request;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply.rawHeaderPairs();
    response.body = reply.readAll();
    if (request.responseType == HttpResponseType::Json)
        response.data = decodeJson(response.body);
    return response;
}

HttpErrorKind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return HttpErrorKind::Cancelled;
    case QNetworkReply::TimeoutError:
        return HttpErrorKind::ConnectTimeout;
    default:
        return HttpErrorKind::ConnectionError;
    }
}

QNetworkReply *start(QNetworkAccessManager &network, const HttpTransport::Prepared &prepared)
{
    QNetworkRequest request(prepared.url);
    for (auto it = prepared.headers.cbegin(); it != prepared.headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // Followed redirects stay on the same origin, so the headers set above don't travel to another
    // one. Under the manual policy a 3xx comes back as an answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, prepared.followRedirects
                                                                       ? QNetworkRequest::SameOriginRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    return network.sendCustomRequest(request, prepared.request.method, prepared.body);
}

} // namespace

QCoro::Task<HttpResponse> QtHttpTransport::run(Clock &clock, Prepared prepared)
{
    // Refers into the coroutine's own parameter, which stays alive across the co_await.
    const HttpRequestOptions &request = prepared.request;
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw HttpException(HttpErrorKind::Cancelled, request);

    // The manager deletes the replies still running when it goes (its transport was destroyed):
    // the reply is watched through a guard, and its end ends the exchange as cancelled.
    QPointer<QNetworkReply> reply = start(*_network, prepared);
    // Declared before the watch, so it runs after the watch is gone. Hence disconnect() must come
    // before abort(): a finished signal from the abort would otherwise reach the dead watch.
    const auto release = qScopeGuard([&reply] {
        if (!reply)
            return;
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    });
    ExchangeWatch watch(reply, clock, prepared.limits);
    Pending<void> finished;
    // Ends the wait when the reply is deleted before it has finished.
    QObject::connect(reply, &QObject::destroyed, [finished]() mutable { finished.complete(); });
    QObject::connect(reply.data(), &QNetworkReply::uploadProgress, reply.data(),
                     [&watch, progress = request.onSendProgress](qint64 sent, qint64 total) {
        // Qt closes an upload with a (0, 0) report; it carries nothing.
        if (total <= 0)
            return;
        watch.onUploadProgress(sent, total);
        if (progress)
            progress(sent, total);
    });
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(),
                     [&watch] { watch.onAnswerProgress(); });
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [&watch] { watch.onAnswerProgress(); });
    QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(), [&watch, finished]() mutable {
        // The watch is set to Done before the waiting coroutine can go on.
        watch.onFinished();
        finished.complete();
    });
    const int cancelListener =
        request.cancelToken ? request.cancelToken->addListener([&watch] { watch.abortFor(HttpErrorKind::Cancelled); })
                            : -1;

    if (!reply->isFinished())
        co_await finished.wait();
    // The listener refers to the local watch, so it has to leave the token before the watch goes.
    if (request.cancelToken)
        request.cancelToken->removeListener(cancelListener);
    if (!reply)
        throw HttpException(HttpErrorKind::Cancelled, request);

    // Asked before the reply's own error, because an aborted reply reports OperationCanceledError
    // and a timeout would pass for Cancelled.
    if (const auto kind = watch.abortedFor())
        throw HttpException(*kind, request);
    if (isTransportError(reply->error()) || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw HttpException(transportKind(reply->error()), request);

    HttpResponse response = readAnswer(*reply, request);
    // The exception carries the whole response, so its catcher can still read status and body.
    // Without a validator any status is accepted.
    if (prepared.validateStatus && !prepared.validateStatus(response.statusCode))
        throw HttpException(HttpErrorKind::BadResponse, request, std::move(response));
    co_return response;
}
