#pragma once

#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "services/api/api_response.h"
#include "support/fake_backend/fake_backend.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <qcorotask.h>

// The request a service call must put on the wire. The access token is left
// out of `query`; a null `body` means nothing was sent at all.
struct ExpectedRequest {
    QByteArray method;
    QString path;
    QMap<QString, QString> query;
    std::optional<QJsonObject> body;
};

// What an identical second call does: answered from the first (a shared,
// de-duplicated read) or sent to the server again (plain reads, writes, forced reads).
enum class Repeat { Shared, SentAgain };

struct ServiceCall {
    QString name;
    std::function<QCoro::Task<RawApiResponse>()> call;
    ExpectedRequest request;
    Repeat repeat;
    // How a caller reads the answer; must hold for the fake backend's default.
    std::function<bool(const QJsonValue &data)> answerReads;
};

// A map holding `key` (a list when `list` is set), or a bare list when `key` is empty.
std::function<bool(const QJsonValue &)> answerHolds(const QString &key, bool list = false);

// Runs API services against the fake backend, signed in, with a manual clock.
// Every printed line is kept; none may contain one of `secrets`.
class ApiServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // For each call: exactly one request as expected, a successful answer
    // that reads as expected, and the repeat behaviour.
    void expectCalls(const QList<ServiceCall> &calls);

    // Requests seen for `method` and `path` since the last clearRequests().
    int sent(const QByteArray &method, const QString &path) const;

    static const QString kToken;
    FakeBackend backend;
    ManualClock clock;
    QStringList lines;
    QStringList secrets{kToken};

private:
    void expectOne(const ServiceCall &call);
    LogSink previousSink;
};
