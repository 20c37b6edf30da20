/*
 * Checks that a data folder has one owner at a time and that a later start either reaches that
 * owner or takes the folder once it is free. The tests work in temporary folders, where
 * instance.lock decides who owns the folder and instance.socket carries the arguments of later
 * starts. Several tests keep one of the two working and take the other away, so that ownership and
 * answering are checked apart. An owner ends when its unique_ptr is reset or leaves scope, which
 * is how the tests free a folder. The last test exercises the lock by itself, without any socket.
 */
#include "platform/system/exclusive_file_lock.h"
#include "platform/system/single_instance.h"

#include "support/bound_socket.h"
#include "support/later_start.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using testing_support::boundSocket;
using testing_support::laterStartOn;

namespace {

TEST(SingleInstance, ALaterStartOnAnOwnedFolderHandsItsArgumentsToTheOwnerOnly)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const std::unique_ptr<SingleInstance> owner = SingleInstance::claim(first.path());
    ASSERT_NE(owner, nullptr);
    // This claim comes from the same process as the first, so the exclusion has to hold inside one
    // process too and not only between two.
    EXPECT_EQ(SingleInstance::claim(first.path()), nullptr);
    const std::unique_ptr<SingleInstance> beside = SingleInstance::claim(second.path());
    ASSERT_NE(beside, nullptr) << "another folder runs side by side";
    QSignalSpy toOwner(owner.get(), &SingleInstance::laterStart);
    QSignalSpy toBeside(beside.get(), &SingleInstance::laterStart);

    // The space, the line break and the Chinese text check that argument boundaries and encoding
    // survive the trip: a transport that split on blanks or lines would deliver more than three
    // entries.
    const QStringList arguments{QStringLiteral("karvo"), QStringLiteral("/chat/7"), QStringLiteral("带 空格\n的参数")};
    EXPECT_TRUE(laterStartOn(first.path(), arguments));
    // Nothing here waits for the signal, so it has to have arrived by the time laterStartOn
    // returns.
    ASSERT_EQ(toOwner.size(), 1);
    EXPECT_EQ(toOwner.front().front().toStringList(), arguments);
    EXPECT_TRUE(toBeside.isEmpty());

    // The other direction: the second folder's owner gets its own start, and the first owner's
    // count stays at 1.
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
    // The start that found nobody must not have left anything in the folder that blocks this
    // claim.
    const std::unique_ptr<SingleInstance> next = SingleInstance::claim(folder.path());
    ASSERT_NE(next, nullptr);
    QSignalSpy toNext(next.get(), &SingleInstance::laterStart);
    EXPECT_TRUE(laterStartOn(folder.path(), {QStringLiteral("karvo")}));
    EXPECT_EQ(toNext.size(), 1);
}

// An owner past its event loop no longer answers, but keeps the folder until it goes.
TEST(SingleInstance, AnOwnerThatStoppedListeningKeepsItsFolder)
{
    QTemporaryDir folder;
    const std::unique_ptr<SingleInstance> owner = SingleInstance::claim(folder.path());
    ASSERT_NE(owner, nullptr);
    owner->stopListening();

    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("instance.socket"))));
    EXPECT_FALSE(laterStartOn(folder.path(), {QStringLiteral("karvo")}));
    // The lock is still held although the socket is gone, so the folder counts as owned.
    EXPECT_EQ(SingleInstance::claim(folder.path()), nullptr);
}

// The lock file and socket a crashed owner left behind, whatever process id the
// lock names, take nothing from the next start: the lock goes with its holder.
TEST(SingleInstance, WhatACrashedOwnerLeftDoesNotHoldTheFolder)
{
    QTemporaryDir folder;
    QFile lock(folder.filePath(QStringLiteral("instance.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The id written is that of this running process, so a start that judged the lock by whether
    // the named process is alive would wrongly find the folder taken. No lock is held on the file;
    // it only has contents.
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nkarvo_tests_platform\n");
    lock.close();
    // A socket file that refuses: its listener has gone without removing it.
    const int dead = boundSocket(folder.filePath(QStringLiteral("instance.socket")));
    ASSERT_GE(dead, 0);
    ::close(dead);

    SingleInstance::Start start = SingleInstance::start(folder.path(), {QStringLiteral("karvo")});
    ASSERT_NE(start.owner, nullptr);
    QSignalSpy toOwner(start.owner.get(), &SingleInstance::laterStart);
    EXPECT_TRUE(laterStartOn(folder.path(), {QStringLiteral("karvo")})) << "it listens in place of the dead socket";
    EXPECT_EQ(toOwner.size(), 1);
}

// A start while the owner is ending (its lock held, nobody listening) waits for the
// folder and takes it once the owner lets go; an owner that keeps it without
// listening, or that listens without answering, is not run beside.
TEST(SingleInstance, AStartWaitsForAnEndingOwnerAndNeverRunsBesideALiveOne)
{
    struct Case {
        const char *name;
        // Time until the lock is released; with nullopt it stays held until the end of the loop
        // round.
        std::optional<std::chrono::milliseconds> ownerGoesAfter;
        bool ownerListensWithoutAnswering;
        bool claimed;
    };
    const Case cases[] = {
        {"the owner lets go after a moment", std::chrono::milliseconds(600), false, true},
        {"the owner never lets go", std::nullopt, false, false},
        {"the owner listens without answering", std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // The bare lock plays the owner: it holds the folder, while no socket exists unless the
        // case adds one.
        auto owner = std::make_unique<ExclusiveFileLock>(folder.filePath(QStringLiteral("instance.lock")));
        ASSERT_EQ(owner->state(), ExclusiveFileLock::State::held);
        int listener = -1;
        if (c.ownerListensWithoutAnswering) {
            listener = boundSocket(folder.filePath(QStringLiteral("instance.socket")));
            ASSERT_GE(listener, 0);
            // Connections queue up in the backlog and are never accepted, so a sender can connect
            // but gets no answer.
            ASSERT_EQ(::listen(listener, 4), 0);
        }
        // Keep ASSERT checks out of the stretch between starting and joining this thread: an early
        // return would destroy a joinable std::thread, which ends the whole test program.
        std::thread ending;
        if (c.ownerGoesAfter)
            ending = std::thread([&owner, wait = *c.ownerGoesAfter] {
                std::this_thread::sleep_for(wait);
                owner.reset();
            });

        // Runs on this thread while the other one sleeps. In the first case it has to keep trying
        // for longer than 600 ms to get the folder.
        SingleInstance::Start start = SingleInstance::start(folder.path(), {QStringLiteral("karvo")});
        if (ending.joinable())
            ending.join();
        if (listener >= 0)
            ::close(listener);
        EXPECT_EQ(start.owner != nullptr, c.claimed);
        // Holds in all three cases: being able to connect to the silent listener does not count as
        // handing over.
        EXPECT_FALSE(start.handedOver);
    }
}

TEST(ExclusiveFileLock, OneHolderAtATimeUntilItGoes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lock"));
    auto first = std::make_unique<ExclusiveFileLock>(path);
    EXPECT_EQ(first->state(), ExclusiveFileLock::State::held);
    // The temporary lock object is gone at the end of this statement, and its failed attempt must
    // not disturb the holder.
    EXPECT_EQ(ExclusiveFileLock(path).state(), ExclusiveFileLock::State::heldByAnother);
    first.reset();
    // If release removed the file, one process could lock the old file it still had open while
    // another locked a newly created one, and both would believe they were alone.
    EXPECT_TRUE(QFile::exists(path)) << "the file stays for the next holder";
    EXPECT_EQ(ExclusiveFileLock(path).state(), ExclusiveFileLock::State::held);
    // The parent folder does not exist, so the lock file cannot be created. That is reported apart
    // from a lock somebody else holds.
    EXPECT_EQ(ExclusiveFileLock(folder.filePath(QStringLiteral("missing/lock"))).state(),
              ExclusiveFileLock::State::unavailable);
}

} // namespace
