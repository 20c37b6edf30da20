/*
 * Runs service calls through the real API client against a local fake backend and compares what
 * the backend recorded with what each call should have sent. SetUp points the one ApiClient at the
 * backend and signs it in, so no call may come before it. The log sink gathers lines during the
 * test, and TearDown searches them for secrets at the end.
 */
#include "support/api_service_fixture.h"

#include "services/api/api_client.h"
#include "support/await_task.h"

#include <QJsonArray>
#include <QJsonDocument>

using testing_support::await;

const QString ApiServiceTest::kToken = QStringLiteral("service-test-token");

std::function<bool(const QJsonValue &)> answerHolds(const QString &key, bool list)
{
    // With an empty key, `list` plays no part. A missing key reads as undefined and fails, but a
    // key present with null passes when `list` is false.
    return [key, list](const QJsonValue &data) {
        if (key.isEmpty())
            return data.isArray();
        const QJsonValue held = data.toObject().value(key);
        return list ? held.isArray() : !held.isUndefined();
    };
}

void ApiServiceTest::SetUp()
{
    previousSink = setLogSink([this](const QString &line) { lines << line; });
    ASSERT_NE(backend.start(), 0);
    ApiClient::resetForTesting(backend.baseUrl(), &clock);
    ApiClient::setToken(kToken);
}

void ApiServiceTest::TearDown()
{
    ApiClient::resetForTesting(QString());
    // The sink captures `this`, so it has to be replaced before the fixture goes. Doing it after
    // the client reset keeps the lines logged by that reset in the search.
    setLogSink(previousSink);
    for (const QString &line : std::as_const(lines)) {
        for (const QString &secret : std::as_const(secrets))
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

int ApiServiceTest::sent(const QByteArray &method, const QString &path) const
{
    return static_cast<int>(backend.requestsTo(method, path).size());
}

void ApiServiceTest::expectCalls(const QList<ServiceCall> &calls)
{
    for (const ServiceCall &call : calls) {
        SCOPED_TRACE(call.name.toStdString());
        // A failed ASSERT returns from expectOne only, so the remaining calls are still checked.
        expectOne(call);
    }
}

void ApiServiceTest::expectOne(const ServiceCall &call)
{
    // Starting from an empty record lets the counts below stand for this call alone.
    backend.clearRequests();
    const RawApiResponse response = await(call.call());
    ASSERT_EQ(backend.requests().size(), 1);
    const RecordedRequest &seen = backend.requests().constFirst();
    EXPECT_EQ(seen.method, call.request.method);
    EXPECT_EQ(seen.path, call.request.path);

    QMap<QString, QString> query;
    for (const auto &[key, value] : seen.query) {
        EXPECT_FALSE(query.contains(key)) << "repeated query key " << key.toStdString();
        if (key != QLatin1String("access_token"))
            query.insert(key, value);
    }
    EXPECT_EQ(seen.queryValue("access_token"), kToken);
    EXPECT_EQ(query, call.request.query);

    if (call.request.body) {
        EXPECT_TRUE(seen.header("Content-Type").startsWith("application/json"))
            << seen.header("Content-Type").constData();
        const QJsonDocument document = QJsonDocument::fromJson(seen.body);
        EXPECT_TRUE(document.isObject()) << seen.body.constData();
        EXPECT_EQ(document.object(), *call.request.body) << seen.body.constData();
    } else {
        EXPECT_TRUE(seen.body.isEmpty()) << seen.body.constData();
    }

    EXPECT_TRUE(response.success) << response.message.value_or(QString()).toStdString();
    ASSERT_TRUE(response.data.has_value());
    // QJsonDocument takes only an object or array, so the failure text wraps the answer in an
    // array.
    EXPECT_TRUE(call.answerReads(*response.data))
        << QJsonDocument(QJsonArray{*response.data}).toJson(QJsonDocument::Compact).constData();

    await(call.call());
    // The count includes the first request: a shared read stays at 1, a resent call reaches 2.
    EXPECT_EQ(backend.requests().size(), call.repeat == Repeat::Shared ? 1 : 2);
}
