#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One request as the fake backend received it. `path` is relative to "/api"
// for API requests ("/posts/"), the full path otherwise ("/storage/a.png").
struct RecordedRequest {
    QByteArray method;
    QString path;
    QString rawQuery;                     // as sent, still percent-encoded
    QList<QPair<QString, QString>> query; // decoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QString queryValue(const QString &key) const;
    bool hasQuery(const QString &key) const;
    QByteArray header(const QByteArray &name) const;
    QJsonObject json() const; // the body as a JSON object, empty when it is none
};
