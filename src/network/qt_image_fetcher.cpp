#include "network/qt_image_fetcher.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <coroutine>
#include <stdexcept>

namespace {

// The end of a reply, finished or deleted with its manager, resumes the fetch
// right there rather than on a later turn of the event loop: at the program's
// exit the manager goes after the last turn, and a fetch left waiting for one
// would never end.
class ReplyEnd {
public:
    // What is awaited holds only a pointer: the compiler may copy it, and
    // destroys such a temporary twice.
    struct Awaiter {
        ReplyEnd *end;

        bool await_ready() const { return end->_reply->isFinished(); }
        void await_suspend(std::coroutine_handle<> fetch) const { end->watch(fetch); }
        void await_resume() const {}
    };

    explicit ReplyEnd(QNetworkReply *reply) : _reply(reply) {}
    ReplyEnd(const ReplyEnd &) = delete;
    ReplyEnd &operator=(const ReplyEnd &) = delete;
    // A fetch dropped while it waits leaves nothing to resume it.
    ~ReplyEnd() { stopWatching(); }

    Awaiter wait() { return Awaiter{this}; }

private:
    void watch(std::coroutine_handle<> fetch)
    {
        const auto resume = [this, fetch] {
            stopWatching();
            fetch.resume();
        };
        _finished = QObject::connect(_reply, &QNetworkReply::finished, resume);
        _destroyed = QObject::connect(_reply, &QObject::destroyed, resume);
    }

    void stopWatching()
    {
        QObject::disconnect(_finished);
        QObject::disconnect(_destroyed);
    }

    QNetworkReply *_reply;
    QMetaObject::Connection _finished;
    QMetaObject::Connection _destroyed;
};

} // namespace

void QtImageFetcher::close()
{
    // The replies belong to the manager: deleting it ends them.
    _network.reset();
}

QCoro::Task<QByteArray> QtImageFetcher::fetch(QUrl url, Progress progress)
{
    if (!_network)
        throw std::runtime_error("image fetch failed: the network is closed");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(timeLimit.count()));
    // The manager deletes the replies still running when it is closed: the
    // reply is watched through a guard, and its end ends the fetch.
    QNetworkReply *raw = _network->get(request);
    QPointer<QNetworkReply> reply = raw;
    const auto release = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, progress](qint64 received, qint64 total) {
        if (received > maxBytes) {
            raw->abort();
            return;
        }
        if (progress)
            progress(received, total > 0 ? total : -1);
    });
    ReplyEnd end(raw);
    co_await end.wait();
    if (!reply)
        throw std::runtime_error("image fetch failed: the network was closed");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        throw std::runtime_error(
            QStringLiteral("image fetch failed: status %1, %2").arg(status).arg(reply->errorString()).toStdString());
    co_return reply->readAll();
}
