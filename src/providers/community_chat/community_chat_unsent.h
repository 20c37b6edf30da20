#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// This device's community chat rows that the server has not confirmed, as
// they outlive the chat that sent them and its account's session: what an
// opening chat shows of the rows kept from before. Stateless.
class CommunityChatUnsent {
public:
    CommunityChatUnsent() = delete;

    // What a row whose send did not end well says.
    static QString sendFailedText();
    static QString clientMsgId(const QJsonObject &row);
    static QJsonObject asFailed(QJsonObject row, const QString &failureText, bool retryable);
    // The rows an opening lists: the cached ones, each kept row in place of
    // its cached unsent copy or beside them (a cached server copy stands). A
    // row still "sending" waits to go out again under its own client id.
    static QList<QJsonObject> atOpening(QList<QJsonObject> cached, const QList<QJsonObject> &kept);
    // The client ids of the unsent rows of `listed` that the server's `page` holds.
    static QStringList confirmedBy(const QList<QJsonObject> &listed, const QList<QJsonObject> &page);
};
