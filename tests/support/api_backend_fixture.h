#pragma once

#include "platform/async/clock.h"
#include "platform/log/log.h"
#include "services/api/api_client.h"
#include "support/fake_backend/fake_backend.h"

#include <QStringList>

#include <chrono>

#include <gtest/gtest.h>

namespace testing_support {

// The one ApiClient pointed at a fresh fake backend, time on a manual clock,
// signed in with a token that no log line may ever show.
class ApiBackendFixture : public ::testing::Test {
protected:
    static inline const QString token = QStringLiteral("tok-SECRET");

    void SetUp() override
    {
        previousSink = setLogSink([this](const QString &line) { lines << line; });
        ASSERT_NE(backend.start(), 0);
        newApiClient();
    }

    // The API client of a new start of the client: nothing of the last one's is kept.
    void newApiClient()
    {
        ApiClient::resetForTesting(backend.baseUrl(), &clock);
        ApiClient::setToken(token);
    }

    void TearDown() override
    {
        backend.releaseHeld();
        ApiClient::resetForTesting(QString());
        setLogSink(previousSink);
        for (const QString &line : std::as_const(lines))
            EXPECT_FALSE(line.contains(QLatin1String("SECRET"))) << line.toStdString();
    }

    bool logged(const QString &text) const { return !lines.filter(text).isEmpty(); }

    FakeBackend backend;
    ManualClock clock;
    QStringList lines;
    LogSink previousSink;
};

} // namespace testing_support
