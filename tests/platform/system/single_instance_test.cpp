#include "platform/system/single_instance.h"

#include "support/later_start.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::laterStartOn;

namespace {

TEST(SingleInstance, ALaterStartOnAnOwnedFolderHandsItsArgumentsToTheOwnerOnly)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const std::unique_ptr<SingleInstance> owner = SingleInstance::claim(first.path());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(SingleInstance::claim(first.path()), nullptr);
    const std::unique_ptr<SingleInstance> beside = SingleInstance::claim(second.path());
    ASSERT_NE(beside, nullptr) << "another folder runs side by side";
    QSignalSpy toOwner(owner.get(), &SingleInstance::laterStart);
    QSignalSpy toBeside(beside.get(), &SingleInstance::laterStart);

    const QStringList arguments{QStringLiteral("karvo"), QStringLiteral("/chat/7"), QStringLiteral("带 空格\n的参数")};
    EXPECT_TRUE(laterStartOn(first.path(), arguments));
    ASSERT_EQ(toOwner.size(), 1);
    EXPECT_EQ(toOwner.front().front().toStringList(), arguments);
    EXPECT_TRUE(toBeside.isEmpty());

    EXPECT_TRUE(laterStartOn(second.path(), {QStringLiteral("karvo")}));
    EXPECT_EQ(toOwner.size(), 1);
    EXPECT_EQ(toBeside.size(), 1);
}

TEST(SingleInstance, AFolderIsFreeOnceItsOwnerEnds)
{
    QTemporaryDir folder;
    std::unique_ptr<SingleInstance> owner = SingleInstance::claim(folder.path());
    ASSERT_NE(owner, nullptr);
    owner.reset();

    EXPECT_FALSE(laterStartOn(folder.path(), {QStringLiteral("karvo")})) << "nobody is there to answer";
    const std::unique_ptr<SingleInstance> next = SingleInstance::claim(folder.path());
    ASSERT_NE(next, nullptr);
    QSignalSpy toNext(next.get(), &SingleInstance::laterStart);
    EXPECT_TRUE(laterStartOn(folder.path(), {QStringLiteral("karvo")}));
    EXPECT_EQ(toNext.size(), 1);
}

} // namespace
