#include "platform/ui/images/network_image_fetcher.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>

#include <memory>
#include <stdexcept>

#include <qcoronetworkreply.h>

QCoro::Task<QByteArray> NetworkImageFetcher::fetch(QUrl url, Progress progress)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(timeLimit.count()));
    // QCoro resumes this coroutine from inside the reply's finished signal, so
    // the reply may only be deleted once that signal has returned.
    std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply(_network.get(request));
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, progress](qint64 received, qint64 total) {
        if (received > maxBytes) {
            raw->abort();
            return;
        }
        if (progress)
            progress(received, total > 0 ? total : -1);
    });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        throw std::runtime_error(
            QStringLiteral("image fetch failed: status %1, %2").arg(status).arg(reply->errorString()).toStdString());
    co_return reply->readAll();
}
