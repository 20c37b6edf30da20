#include "support/name_lookup_guard.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <netdb.h>

namespace {

using testing_support::takeRefusedNameLookups;

// The guard every test program runs under: names never reach the resolver and
// are remembered (the test main fails the test that made them); addresses
// written as numbers are read as before.
TEST(NameLookupGuard, NamesAreRefusedAndRememberedWhileNumericAddressesAreRead)
{
    for (const char *address : {"127.0.0.1", "::1"}) {
        addrinfo *found = nullptr;
        EXPECT_EQ(getaddrinfo(address, "80", nullptr, &found), 0) << address;
        ASSERT_NE(found, nullptr) << address;
        freeaddrinfo(found);
    }
    EXPECT_TRUE(takeRefusedNameLookups().isEmpty());

    for (const char *name : {"cdn.made-up.test", "localhost"}) {
        addrinfo *found = nullptr;
        EXPECT_EQ(getaddrinfo(name, "443", nullptr, &found), EAI_NONAME) << name;
        EXPECT_EQ(found, nullptr) << name;
        EXPECT_EQ(takeRefusedNameLookups(), QStringList{QString::fromLatin1(name)});
    }

    // Qt's own lookups go through it: a request to a made-up host fails as offline.
    EXPECT_EQ(QHostInfo::fromName(QStringLiteral("api.made-up.test")).error(), QHostInfo::HostNotFound);
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QStringLiteral("https://img.made-up.test/a.png")))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    EXPECT_EQ(reply->error(), QNetworkReply::HostNotFoundError);
    EXPECT_EQ(takeRefusedNameLookups(),
              (QStringList{QStringLiteral("api.made-up.test"), QStringLiteral("img.made-up.test")}));
}

} // namespace
