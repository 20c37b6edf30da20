/*
 * Checks which links are handed to the platform to be opened and what the caller is told. A
 * recording callback takes the platform's place: it notes each URL it is given and answers with
 * platformAccepts, so a test can tell a link that was held back from one the platform refused.
 */
#include "services/system/external_link_service.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QList>

#include <stdexcept>

using testing_support::await;

namespace {

struct LinkCase {
    std::optional<QString> url;
    // Both the expected answer and whether the URL reaches the platform, as the platform accepts
    // everything in that test.
    bool opened;
};

class ExternalLinkServiceTest : public ::testing::Test {
protected:
    QList<QUrl> handedOver;
    bool platformAccepts = true;
    ExternalLinkService service{[this](const QUrl &url) {
        handedOver << url;
        return platformAccepts;
    }};
};

TEST_F(ExternalLinkServiceTest, OnlyHttpsWithAHostReachesThePlatform)
{
    // The second row passes because outer spaces are trimmed and the scheme is matched without
    // regard to case. Rows with https still fail when the host is missing or, as in "exa
    // mple.com", not valid.
    const LinkCase cases[] = {
        {QStringLiteral("https://example.com/app.exe"), true},
        {QStringLiteral("  HTTPS://Example.com/download?v=2  "), true},
        {QStringLiteral("http://example.com/app.exe"), false},
        {QStringLiteral("https:///no-host"), false},
        {QStringLiteral("https:"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.com/x"), false},
        {QStringLiteral("https://exa mple.com/"), false},
        {QStringLiteral("   "), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const LinkCase &c : cases) {
        // Cleared for each row, so the count below is 0 or 1 for that row alone.
        handedOver.clear();
        const QString label = c.url.value_or(QStringLiteral("<none>"));
        EXPECT_EQ(await(service.open(c.url)), c.opened) << label.toStdString();
        // Stops the test on a wrong count, since first() on an empty list is not allowed.
        ASSERT_EQ(handedOver.size(), c.opened ? 1 : 0) << label.toStdString();
        if (c.opened) {
            EXPECT_EQ(handedOver.first().scheme(), QStringLiteral("https")) << label.toStdString();
        }
    }
}

TEST_F(ExternalLinkServiceTest, PlatformRefusalOrFailureAnswersFalse)
{
    platformAccepts = false;
    EXPECT_FALSE(await(service.open(QStringLiteral("https://example.com"))));

    // An exception from the platform gives the same false as a refusal and does not reach the
    // caller.
    ExternalLinkService throwing([](const QUrl &) -> bool { throw std::runtime_error("no handler"); });
    EXPECT_FALSE(await(throwing.open(QStringLiteral("https://example.com"))));
}

TEST_F(ExternalLinkServiceTest, RefreshIsTriedThenTheUrlDecides)
{
    EXPECT_FALSE(await(service.refreshCurrentPage()));
    // The refresh does not succeed here, so the answer comes from the URL, and plain http is
    // refused before the platform sees it.
    EXPECT_FALSE(await(service.perform(QStringLiteral("  REFRESH "), QStringLiteral("http://example.com"))));
    EXPECT_TRUE(handedOver.isEmpty());

    EXPECT_TRUE(await(service.perform(QStringLiteral(" Refresh"), QStringLiteral("https://example.com/a"))));
    EXPECT_TRUE(await(service.perform(std::nullopt, QStringLiteral("https://example.com/b"))));
    EXPECT_FALSE(await(service.perform(QStringLiteral("open"), std::nullopt)));
    // Of the four perform calls only /a and /b were handed over, in that order; the http link and
    // the missing URL left nothing.
    ASSERT_EQ(handedOver.size(), 2);
    EXPECT_EQ(handedOver.at(1).path(), QStringLiteral("/b"));
}

} // namespace
