/*
 * Checks that a file-backed secret store keeps its file private to the owner and copes with a
 * damaged one, and that choosing between two stores falls back when the preferred one fails or
 * stays silent. The file tests share a fixture with a new temporary directory each, and open
 * further stores on the same path to see what really reached the disk. The selection test runs one
 * body over a table of cases, with scripted stores, a hand-driven clock instead of real waiting,
 * and a captured log.
 */
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/secret_store_selection.h"

#include "platform/log/log.h"
#include "platform/secrets/scripted_secret_store.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::await;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type and keeps the permission bits, so a regular file with mode
    // 0100600 compares equal to 0600.
    return info.st_mode & 07777;
}

class FileSecretStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The members are initialised in this order, each using the one before. The "data" directory
    // does not exist yet, so the first write has to create it.
    QString path = dir.filePath(QStringLiteral("data/secrets.json"));
    FileSecretStore store{path};
};

TEST_F(FileSecretStoreTest, KeepsValuesInAnOwnerOnlyFile)
{
    EXPECT_EQ(await(store.read(QStringLiteral("access_token"))), std::nullopt);
    await(store.remove(QStringLiteral("access_token"))); // nothing there: still fine

    await(store.write(QStringLiteral("access_token"), QStringLiteral("tok-1")));
    await(store.write(QStringLiteral("other"), QStringLiteral("x")));
    EXPECT_EQ(modeOf(path), 0600u);

    FileSecretStore reopened(path);
    EXPECT_EQ(await(reopened.read(QStringLiteral("access_token"))), QStringLiteral("tok-1"));
    await(reopened.remove(QStringLiteral("access_token")));
    // The first store must notice a removal made through another one, so it cannot answer from
    // values it remembers.
    EXPECT_EQ(await(store.read(QStringLiteral("access_token"))), std::nullopt);
    EXPECT_EQ(await(store.read(QStringLiteral("other"))), QStringLiteral("x"));
}

TEST_F(FileSecretStoreTest, AFileOpenToOthersIsNarrowedToItsOwner)
{
    await(store.write(QStringLiteral("k"), QStringLiteral("v")));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    // A read alone is enough to narrow the mode; the write path is checked separately below.
    EXPECT_EQ(await(store.read(QStringLiteral("k"))), QStringLiteral("v"));
    EXPECT_EQ(modeOf(path), 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    await(store.write(QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(FileSecretStoreTest, ADamagedFileCountsAsEmptyAndIsReplacedOnWrite)
{
    await(store.write(QStringLiteral("k"), QStringLiteral("v")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{not json");
    file.close();

    EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::nullopt);
    await(store.write(QStringLiteral("k"), QStringLiteral("fresh")));
    EXPECT_EQ(await(FileSecretStore(path).read(QStringLiteral("k"))), QStringLiteral("fresh"));
}

struct SelectionCase {
    const char *name;
    bool failReads;
    bool silent;
    bool expectPreferred;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// raw bytes.
void PrintTo(const SelectionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SecretStoreSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SecretStoreSelection, UsesTheKeychainOnlyWhenItAnswers)
{
    const SelectionCase c = GetParam();
    auto preferred = std::make_shared<ScriptedSecretStore>();
    preferred->failReads = c.failReads;
    preferred->silent = c.silent;
    auto fallback = std::make_shared<ScriptedSecretStore>();
    ManualClock clock;
    QStringList lines;
    const LogSink previous = setLogSink([&](const QString &line) { lines.append(line); });

    auto choice = selectSecretStore(preferred, fallback, std::chrono::seconds(5), clock);
    // Only the silent store is still being asked at this point, so moving the clock by the full
    // limit makes that case time out without a real wait.
    clock.advance(std::chrono::seconds(5));
    const std::shared_ptr<SecretStore> chosen = await(std::move(choice));
    // The sink refers to the local list, so it must be replaced before the list goes away.
    setLogSink(previous);
    preferred->gate.complete(); // lets a silent probe end
    QCoreApplication::processEvents();

    EXPECT_EQ(chosen.get(), c.expectPreferred ? static_cast<SecretStore *>(preferred.get()) : fallback.get());
    EXPECT_EQ(lines.size(), c.expectPreferred ? 0 : 1) << lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretStoreSelection,
                         ::testing::Values(SelectionCase{"answers", false, false, true},
                                           SelectionCase{"fails", true, false, false},
                                           SelectionCase{"silent", false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
