#pragma once

#include "support/encoded_image.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QUrl>

// Serves PNG images of a given size and colour under /img/<name>, garbage
// under /broken and 404 elsewhere, on loopback, counting the requests per path.
class ImageServer {
public:
    ImageServer()
    {
        _server.route(QStringLiteral("/img/<arg>"), [this](const QString &name) {
            ++requests[QStringLiteral("/img/") + name];
            return QHttpServerResponse("image/png", png(name));
        });
        _server.route(QStringLiteral("/broken"), [this] {
            ++requests[QStringLiteral("/broken")];
            return QHttpServerResponse("image/png", QByteArray("not an image"));
        });
        _port = _server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path)); }

    QHash<QString, int> requests;

private:
    // "<colour>-<side>" as a square PNG, e.g. "red-100".
    static QByteArray png(const QString &name)
    {
        const QStringList parts = name.split(u'-');
        const int side = parts.value(1, QStringLiteral("10")).toInt();
        return testing_support::encodedImage({side, side}, "PNG", QColor(parts.value(0)), QImage::Format_ARGB32);
    }

    QHttpServer _server;
    quint16 _port = 0;
};
