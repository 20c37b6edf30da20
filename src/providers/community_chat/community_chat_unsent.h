#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// This device's community chat rows that the server has not confirmed, as
// they outlive the chat that sent them and its account's session: which
// sends run now in this process, and what an opening chat shows of the rows
// kept from before. UI thread only.
class CommunityChatUnsent {
public:
    CommunityChatUnsent() = delete;

    // Counts the send of the row with this client id as running while it lives.
    class UnderWay {
    public:
        explicit UnderWay(QString clientMsgId);
        ~UnderWay();
        UnderWay(const UnderWay &) = delete;
        UnderWay &operator=(const UnderWay &) = delete;

    private:
        QString _clientMsgId;
    };

    // What a row whose send did not end well says.
    static QString sendFailedText();
    // "sending" or "failed".
    static bool isUnsent(const QJsonObject &row);
    static QString clientMsgId(const QJsonObject &row);
    static QJsonObject asFailed(QJsonObject row, const QString &failureText, bool retryable);
    // The rows an opening lists: the cached ones, each kept row in place of
    // its cached unsent copy or beside them (a cached server copy stands). A row still "sending" whose send no
    // longer runs was cut short (a sign-out, an expiry, the end of the run):
    // it is shown failed, for its author to send again.
    static QList<QJsonObject> atOpening(QList<QJsonObject> cached, const QList<QJsonObject> &kept);
    // The client ids of the unsent rows of `listed` that the server's `page` holds.
    static QStringList confirmedBy(const QList<QJsonObject> &listed, const QList<QJsonObject> &page);
};
