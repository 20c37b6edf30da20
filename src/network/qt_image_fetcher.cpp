#include "network/qt_image_fetcher.h"

#include "platform/async/task_helpers.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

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
    Pending<void> finished;
    QObject::connect(raw, &QObject::destroyed, [finished]() mutable { finished.complete(); });
    QObject::connect(raw, &QNetworkReply::finished, raw, [finished]() mutable { finished.complete(); });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, progress](qint64 received, qint64 total) {
        if (received > maxBytes) {
            raw->abort();
            return;
        }
        if (progress)
            progress(received, total > 0 ? total : -1);
    });
    if (!reply->isFinished()) {
        QCoro::Task<> waiting = finished.wait();
        co_await std::move(waiting);
    }
    if (!reply)
        throw std::runtime_error("image fetch failed: the network was closed");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        throw std::runtime_error(
            QStringLiteral("image fetch failed: status %1, %2").arg(status).arg(reply->errorString()).toStdString());
    co_return reply->readAll();
}
