/*
 * Tests a typed key-value store that answers reads from memory, writes its values to a JSON file
 * at limited intervals and leaves the access token to a separate secret store. Setters return a
 * task, and awaiting it brings the change to disk or throws the write error. The fixture supplies
 * a temporary folder, a manual clock and a captured log, so a test decides when time passes.
 * Opening another store on the same paths shows what would survive a restart.
 */
#include "platform/prefs/preferences_store.h"

#include "platform/log/log.h"
#include "platform/prefs/preferences_errors.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/scripted_secret_store.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <vector>

#include <sys/resource.h>

using testing_support::await;

namespace {

// A recognisable text: tests search the file's bytes and the captured log for it to show that the
// token did not end up there.
const QString kToken = QStringLiteral("eyJhbGciOi.secret-payload.sig");

// A file that cannot be opened reads as empty bytes, just like an empty file, so tests that care
// whether it exists ask QFile::exists.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, which is why this helper returns void. The
// folder is made first because opening a QFile does not create missing parents.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _previousSink = setLogSink([this](const QString &line) { log.append(line); });
    }
    void TearDown() override { setLogSink(_previousSink); }

    // Each call gives a new store with its own memory over the same file, secret store and clock,
    // even while an earlier one is still open.
    std::shared_ptr<PreferencesStore> open() { return await(PreferencesStore::open(prefsPath, secrets, {&clock})); }

    // Awaits a change, first letting the time pass that the writer may hold it back.
    void keep(QCoro::Task<> change)
    {
        // This clock moves only by hand, so awaiting first could leave a held-back change waiting
        // for good.
        clock.advance(PreferencesWriter::defaultInterval);
        await(std::move(change));
    }

    // Reads the file afresh, past the memory of any open store, so it shows what was really
    // written.
    PreferenceMap onDisk() const { return PreferencesFile(prefsPath).load(); }

    // Returns bare names, so a caller has to put the support folder in front again to read one.
    QStringList asideFiles() const
    {
        return QDir(dir.filePath(QStringLiteral("support")))
            .entryList({QStringLiteral("prefs.json.corrupt-*")}, QDir::Files | QDir::Hidden);
    }

    // Must stay ahead of the paths and the secret store: members are initialised in the order of
    // declaration, and each of those is derived from the one before. It is also destroyed after
    // them, so the folder outlasts its users.
    QTemporaryDir dir;
    QString prefsPath = dir.filePath(QStringLiteral("support/prefs.json"));
    QString secretsPath = dir.filePath(QStringLiteral("support/secrets.json"));
    // Held by its base type so that a test can put a ScriptedSecretStore here, which has to happen
    // before open() passes it on.
    std::shared_ptr<SecretStore> secrets = std::make_shared<FileSecretStore>(secretsPath);
    ManualClock clock;
    QStringList log;

private:
    LogSink _previousSink;
};

TEST_F(PreferencesStoreTest, ValuesKeepTheirTypesAcrossAReopen)
{
    // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold. Passing
    // through a double on the way to or from JSON would turn it into 9007199254740992.
    const qint64 beyondDoublePrecision = (qint64(1) << 53) + 1;
    {
        auto store = open();
        EXPECT_TRUE(store->keys().isEmpty()); // no file yet
        keep(store->setString(QStringLiteral("theme_mode"), QStringLiteral("暗色")));
        keep(store->setInt(QStringLiteral("__prefs_schema_version"), 1));
        keep(store->setInt(QStringLiteral("last_check_ms"), beyondDoublePrecision));
        // Without a fraction this could be taken for an integer in the file, so the type has to be
        // stored with the value.
        keep(store->setDouble(QStringLiteral("whole_double"), 5.0));
        keep(store->setDouble(QStringLiteral("fraction"), 0.1));
        keep(store->setBool(QStringLiteral("cookie_consent"), false));
        keep(store->setStringList(QStringLiteral("draft_images"), {QStringLiteral("a b"), QString()}));
        keep(store->setStringList(QStringLiteral("empty_list"), {}));
    }
    // The first store ended with its block, so these values can come only from what was saved.
    auto store = open();
    EXPECT_EQ(store->getString(QStringLiteral("theme_mode")), QStringLiteral("暗色"));
    EXPECT_EQ(store->getInt(QStringLiteral("__prefs_schema_version")), 1);
    EXPECT_EQ(store->getInt(QStringLiteral("last_check_ms")), beyondDoublePrecision);
    EXPECT_EQ(store->getDouble(QStringLiteral("whole_double")), 5.0);
    EXPECT_EQ(store->getDouble(QStringLiteral("fraction")), 0.1);
    // The getter gives an optional: a stored false equals false, while an absent key would give an
    // empty optional and fail here. The empty list below is told from a missing one in the same
    // way.
    EXPECT_EQ(store->getBool(QStringLiteral("cookie_consent")), false);
    EXPECT_EQ(store->getStringList(QStringLiteral("draft_images")), (QStringList{QStringLiteral("a b"), QString()}));
    EXPECT_EQ(store->getStringList(QStringLiteral("empty_list")), QStringList());
    EXPECT_TRUE(std::holds_alternative<double>(*store->get(QStringLiteral("whole_double"))));
    EXPECT_TRUE(std::holds_alternative<qint64>(*store->get(QStringLiteral("__prefs_schema_version"))));
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(PreferencesStoreTest, ReadingAKeyAsAnotherTypeFailsAndAbsentKeysGiveNone)
{
    auto store = open();
    keep(store->setString(QStringLiteral("__prefs_schema_version"), QStringLiteral("1")));
    keep(store->setInt(QStringLiteral("count"), 5));
    keep(store->setDouble(QStringLiteral("ratio"), 5.0));

    // No getter converts, even where the value would fit: the string "1" is not read as 1, the int
    // 5 not as a double, and 5.0 not as an int.
    EXPECT_THROW(store->getInt(QStringLiteral("__prefs_schema_version")), PreferencesTypeError);
    EXPECT_THROW(store->getDouble(QStringLiteral("count")), PreferencesTypeError);
    EXPECT_THROW(store->getInt(QStringLiteral("ratio")), PreferencesTypeError);
    EXPECT_THROW(store->getBool(QStringLiteral("count")), PreferencesTypeError);
    EXPECT_THROW(store->getStringList(QStringLiteral("count")), PreferencesTypeError);
    EXPECT_EQ(store->getBool(QStringLiteral("pref_sound_enabled")), std::nullopt);
    EXPECT_EQ(store->getString(QStringLiteral("access_token")), std::nullopt);

    // JSON has no way to write NaN, so it is refused up front and the earlier 5.0 stays. A refused
    // change needs no write, hence the plain await without moving the clock.
    EXPECT_THROW(await(store->setDouble(QStringLiteral("ratio"), std::numeric_limits<double>::quiet_NaN())),
                 PreferencesTypeError);
    EXPECT_EQ(store->getDouble(QStringLiteral("ratio")), 5.0);
}

TEST_F(PreferencesStoreTest, RemoveContainsKeysAndClear)
{
    auto store = open();
    keep(store->setBool(QStringLiteral("b"), true));
    keep(store->setString(QStringLiteral("a"), QStringLiteral("x")));
    keep(store->setString(QStringLiteral("access_token"), kToken));
    // Keys come back sorted, not in the order they were set, and include the token although it is
    // not kept in the file.
    EXPECT_EQ(store->keys(), (QStringList{QStringLiteral("a"), QStringLiteral("access_token"), QStringLiteral("b")}));

    keep(store->remove(QStringLiteral("a")));
    // Removing a key that was never set completes without an error.
    keep(store->remove(QStringLiteral("never_set")));
    EXPECT_FALSE(store->contains(QStringLiteral("a")));
    EXPECT_TRUE(store->contains(QStringLiteral("b")));
    EXPECT_FALSE(open()->contains(QStringLiteral("a")));

    keep(store->clear());
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_TRUE(open()->keys().isEmpty());
    // Clearing has to reach the secret store too, or the next opening would bring the token back.
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), std::nullopt);
}

TEST_F(PreferencesStoreTest, ChangesOfOneTurnAreOneWriteOfTheLastValuesOffTheUiThread)
{
    auto store = open();
    std::vector<QCoro::Task<>> changes;
    // The tasks are collected without awaiting, so no turn of the event loop comes between the
    // calls. Key k receives k, k + 10 and so on up to 990 + k: counter_3 ends at 993.
    for (int i = 0; i < 1000; ++i)
        changes.push_back(store->setInt(QStringLiteral("counter_%1").arg(i % 10), i));

    EXPECT_EQ(store->getInt(QStringLiteral("counter_9")), 999); // reads see every change at once
    EXPECT_FALSE(QFile::exists(prefsPath));                     // the calls themselves wrote nothing
    // The clock stays still here: nothing was written before, so there is no interval to wait out.
    for (QCoro::Task<> &change : changes)
        await(std::move(change));
    EXPECT_EQ(store->fileWrites(), 1u);
    const PreferenceMap stored = onDisk();
    ASSERT_EQ(stored.size(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(stored.value(QStringLiteral("counter_%1").arg(k)), PreferenceValue(qint64(990 + k)));
}

TEST_F(PreferencesStoreTest, ChangesSoonAfterAWriteWaitForTheIntervalAndGoOutTogether)
{
    auto store = open();
    // This write starts the interval that the following changes have to wait out.
    keep(store->setString(QStringLiteral("current_user_id"), QStringLiteral("42")));
    const quint64 writes = store->fileWrites();

    QCoro::Task<> first = store->setString(QStringLiteral("ws_last_event"), QStringLiteral("typing"));
    clock.advance(PreferencesWriter::defaultInterval / 2);
    QCoro::Task<> second = store->setString(QStringLiteral("ws_last_seq"), QStringLiteral("7"));
    // Gives a write that was due the chance to run, so the unchanged count means it is held back
    // and not merely waiting for its turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(store->fileWrites(), writes);
    EXPECT_FALSE(onDisk().contains(QStringLiteral("ws_last_event")));

    // The two halves make up the full interval since the last write. The change made at the
    // midpoint did not start it anew, so both leave in one write.
    clock.advance(PreferencesWriter::defaultInterval / 2);
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(store->fileWrites(), writes + 1);
    EXPECT_EQ(onDisk().value(QStringLiteral("ws_last_seq")), PreferenceValue(QStringLiteral("7")));
}

TEST_F(PreferencesStoreTest, QuittingTheApplicationWritesWhatIsPending)
{
    auto store = open();
    keep(store->setString(QStringLiteral("current_user_id"), QStringLiteral("42")));
    // Comes within the interval of the write before it, so it is still only in memory when the
    // application quits.
    QCoro::Task<> pending = store->setString(QStringLiteral("ws_last_event"), QStringLiteral("typing"));
    ASSERT_FALSE(onDisk().contains(QStringLiteral("ws_last_event")));

    // Emits the signal without ending the application. The direct call lets the store's handler
    // finish before the file is read below.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));

    EXPECT_EQ(onDisk().value(QStringLiteral("ws_last_event")), PreferenceValue(QStringLiteral("typing")));
    EXPECT_TRUE(testing_support::waitUntil([&] { return pending.isReady(); })); // its waiter hears of it
    // No event loop runs after quitting: a later change is written at once.
    QCoro::Task<> late = store->setString(QStringLiteral("ws_is_connected"), QStringLiteral("false"));
    EXPECT_EQ(onDisk().value(QStringLiteral("ws_is_connected")), PreferenceValue(QStringLiteral("false")));
}

struct DamagedFile {
    // Also becomes the suffix of the generated test's name, so it may hold only letters, digits
    // and underscores.
    const char *name;
    QByteArray bytes;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const DamagedFile &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the fixture's folder, clock and log with GetParam(), which supplies the file to start
// from.
class DamagedPreferencesFile : public PreferencesStoreTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedPreferencesFile, IsMovedAsideAndTheStoreStartsEmpty)
{
    writeBytes(prefsPath, GetParam().bytes);

    auto store = open();

    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_FALSE(QFile::exists(prefsPath));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    // The damaged file is renamed, not rewritten, as far as its content goes: every byte is still
    // there for a later look.
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("support/") + aside[0])), GetParam().bytes);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("[Prefs] ")) && log[0].contains(aside[0])) << log[0].toStdString();

    keep(store->setInt(QStringLiteral("k"), 1)); // a fresh file replaces it
    EXPECT_EQ(open()->getInt(QStringLiteral("k")), 1);
    // Opening a sound file moves nothing aside, and the new file leaves the earlier damaged one
    // where it was.
    EXPECT_EQ(asideFiles(), aside);
}

// The cases run from text that does not parse, over JSON of the wrong shape and a format other
// than 1, to values that disagree with their stated type. An int of 5.5 is refused and not cut to
// 5, and one bad value condemns the whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPreferencesFile,
    ::testing::Values(DamagedFile{"truncated", R"({"format":1,"values":{"a":{"type":"te)"},
                      DamagedFile{"not_an_object", "[1,2]"},
                      DamagedFile{"unknown_format", R"({"format":2,"values":{}})"},
                      DamagedFile{"mistyped_value", R"({"format":1,"values":{"n":{"type":"int","value":"5"}}})"},
                      DamagedFile{"fraction_as_int", R"({"format":1,"values":{"n":{"type":"int","value":5.5}}})"},
                      DamagedFile{"unknown_type", R"({"format":1,"values":{"n":{"type":"blob","value":""}}})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PreferencesStoreTest, OpeningFailsWhenTheFolderCannotBeMade)
{
    // A plain file under the folder's name makes creating the folder fail whatever the user's
    // rights are.
    writeBytes(dir.filePath(QStringLiteral("support")), "a file where the folder should be");
    EXPECT_THROW(open(), PreferencesOpenError);
}

// Limits how large a file this process may write, so that even the superuser
// hits a write error; the signal the kernel sends for it is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        // By default this signal ends the process. Ignored, it lets the write return an error
        // instead, so this must come before the limit is lowered.
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = _previous;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        // Put back only after the limit is lifted, so at no moment does the low limit meet a
        // handler that would end the process.
        std::signal(SIGXFSZ, _previousHandler);
    }

private:
    rlimit _previous{};
    void (*_previousHandler)(int) = nullptr;
};

TEST_F(PreferencesStoreTest, AFailedWriteKeepsTheFileWholeAndTheChangePendingForTheNextWrite)
{
    auto store = open();
    keep(store->setString(QStringLiteral("draft"), QStringLiteral("short")));
    const QByteArray before = readBytes(prefsPath);
    // At one byte each, 20000 characters are well beyond the 4096 bytes allowed below, while the
    // file with "short" fits.
    const QString longDraft(20000, QLatin1Char('x'));

    {
        FileSizeLimit limit(4096);
        EXPECT_THROW(keep(store->setString(QStringLiteral("draft"), longDraft)), PreferencesWriteError);
        EXPECT_EQ(store->getString(QStringLiteral("draft")), longDraft); // memory stays the source of reads
        // This value is small, but the file is written whole and the long draft is still pending,
        // so the write fails again.
        EXPECT_THROW(keep(store->setString(QStringLiteral("theme_mode"), QStringLiteral("dark"))),
                     PreferencesWriteError);
    }

    // The limit ended with the block above, yet nothing has been written since: the file still
    // holds the bytes from before the two failures.
    EXPECT_EQ(readBytes(prefsPath), before);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("support"))).entryList(QDir::Files).size(), 1); // no temporary left
    // Two writes failed but one line was logged, so a failure that goes on is not reported each
    // time.
    EXPECT_EQ(log.filter(QStringLiteral("[Prefs] preferences not written")).size(), 1) << log.join('\n').toStdString();

    // Still pending without a further change: quitting writes them.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    const PreferenceMap stored = onDisk();
    EXPECT_EQ(stored.value(QStringLiteral("draft")), PreferenceValue(longDraft));
    EXPECT_EQ(stored.value(QStringLiteral("theme_mode")), PreferenceValue(QStringLiteral("dark")));
}

TEST_F(PreferencesStoreTest, TheAccessTokenLivesInTheSecretStoreOnly)
{
    auto store = open();
    keep(store->setString(QStringLiteral("current_user_id"), QStringLiteral("42")));
    keep(store->setString(QStringLiteral("access_token"), kToken));

    EXPECT_EQ(store->getString(QStringLiteral("access_token")), kToken);
    EXPECT_FALSE(readBytes(prefsPath).contains("access_token"));
    EXPECT_FALSE(readBytes(prefsPath).contains(kToken.toUtf8()));
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), kToken);
    EXPECT_EQ(open()->getString(QStringLiteral("access_token")), kToken);
    // The token can only be a string; another type is refused before anything is written, so the
    // clock need not move.
    EXPECT_THROW(await(store->setInt(QStringLiteral("access_token"), 1)), PreferencesTypeError);

    keep(store->remove(QStringLiteral("access_token")));
    EXPECT_FALSE(open()->contains(QStringLiteral("access_token")));
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), std::nullopt);
    EXPECT_FALSE(log.join('\n').contains(kToken));
}

TEST_F(PreferencesStoreTest, ATokenLeftInAnOldFileMovesToTheSecretStore)
{
    // Saves through PreferencesFile directly, because a store would send the token to the secret
    // store and never to this file.
    PreferencesFile(prefsPath).save(
        {{QStringLiteral("access_token"), kToken}, {QStringLiteral("current_user_id"), QStringLiteral("42")}});

    auto store = open();

    EXPECT_EQ(store->getString(QStringLiteral("access_token")), kToken);
    EXPECT_EQ(store->getString(QStringLiteral("current_user_id")), QStringLiteral("42"));
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), kToken);
    EXPECT_FALSE(readBytes(prefsPath).contains("access_token"));
    EXPECT_TRUE(readBytes(prefsPath).contains("current_user_id"));
    EXPECT_FALSE(log.join('\n').contains(kToken));
    // The log tells only that a token was there and how long it was; for the 29 characters of
    // kToken that is "yes(29chars)".
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("yes(%1chars)").arg(kToken.size())));
}

TEST_F(PreferencesStoreTest, AStaleTokenCopyInTheFileNeverReplacesTheSecret)
{
    await(secrets->write(QStringLiteral("access_token"), kToken));
    PreferencesFile(prefsPath).save({{QStringLiteral("access_token"), QStringLiteral("old-token")}});

    auto store = open();

    EXPECT_EQ(store->getString(QStringLiteral("access_token")), kToken);
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), kToken);
    // With a secret already kept, the file's copy is dropped and not moved.
    EXPECT_FALSE(readBytes(prefsPath).contains("old-token"));
}

TEST_F(PreferencesStoreTest, ASecretStoreFailureKeepsTheTokenThatIsKept)
{
    auto scripted = std::make_shared<ScriptedSecretStore>();
    // Has to be in place before open(), which hands the secret store to the new store.
    secrets = scripted;
    auto store = open();
    keep(store->setString(QStringLiteral("access_token"), QStringLiteral("first")));

    scripted->failWrites = true;
    EXPECT_THROW(keep(store->setString(QStringLiteral("access_token"), QStringLiteral("second"))),
                 PreferencesWriteError);
    // After a refused write, memory goes on giving the token that is really kept. Ordinary values
    // differ: they stay changed in memory while their write is pending.
    EXPECT_EQ(store->getString(QStringLiteral("access_token")), QStringLiteral("first"));
    EXPECT_THROW(keep(store->remove(QStringLiteral("access_token"))), PreferencesWriteError);
    EXPECT_EQ(store->getString(QStringLiteral("access_token")), QStringLiteral("first"));

    // An unreadable secret store costs the stored session, not the opening.
    scripted->failReads = true;
    auto reopened = open();
    EXPECT_FALSE(reopened->contains(QStringLiteral("access_token")));
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("starting without a stored token")));
}

TEST_F(PreferencesStoreTest, AnOldFileTokenStaysWhenTheSecretStoreRefusesIt)
{
    auto scripted = std::make_shared<ScriptedSecretStore>();
    scripted->failWrites = true;
    secrets = scripted;
    PreferencesFile(prefsPath).save({{QStringLiteral("access_token"), kToken}});

    auto store = open();

    EXPECT_EQ(store->getString(QStringLiteral("access_token")), kToken);
    EXPECT_TRUE(readBytes(prefsPath).contains("access_token")); // not lost: still signed in
    scripted->failWrites = false;
    // Removal has to clear the file as well as the secret store, or the next opening would find
    // the old copy and take it up again.
    keep(store->remove(QStringLiteral("access_token")));
    EXPECT_FALSE(readBytes(prefsPath).contains("access_token"));
    EXPECT_FALSE(open()->contains(QStringLiteral("access_token")));
}

// The window opens on the file alone; the token follows once the secret store
// answers. Until then it cannot be read by mistake as "signed out", and a
// token kept meanwhile (a refresh) waits and is not undone by the one read.
TEST_F(PreferencesStoreTest, ATokenReadAfterTheFileIsPendingUntilThenAndAChangeMadeMeanwhileWins)
{
    {
        auto previousRun = open();
        keep(previousRun->setString(QStringLiteral("current_user_id"), QStringLiteral("42")));
        keep(previousRun->setString(QStringLiteral("access_token"), kToken));
    }

    auto store = PreferencesStore::openWithoutToken(prefsPath, {&clock});
    EXPECT_EQ(store->getString(QStringLiteral("current_user_id")), QStringLiteral("42"));
    EXPECT_FALSE(store->isTokenLoaded());
    EXPECT_THROW(store->getString(QStringLiteral("access_token")), PreferencesPendingError);
    EXPECT_FALSE(store->keys().contains(QStringLiteral("access_token")));

    // Both tasks are started before the token is read, to show that a waiter and a change are each
    // held until loadToken has run.
    QCoro::Task<> ready = store->tokenReady();
    QCoro::Task<> refreshing = store->setString(QStringLiteral("access_token"), QStringLiteral("refreshed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), kToken) << "nothing is written before the read";

    // The secret store still answers with kToken here; the pending "refreshed" takes precedence
    // over it and is written afterwards.
    await(store->loadToken(secrets));
    await(std::move(ready));
    ASSERT_TRUE(store->isTokenLoaded());
    keep(std::move(refreshing));

    EXPECT_EQ(store->getString(QStringLiteral("access_token")), QStringLiteral("refreshed"));
    EXPECT_EQ(await(secrets->read(QStringLiteral("access_token"))), QStringLiteral("refreshed"));
    EXPECT_EQ(open()->getString(QStringLiteral("access_token")), QStringLiteral("refreshed"));
    EXPECT_THROW(await(store->loadToken(secrets)), std::logic_error) << "the secret store is handed over once";
}

} // namespace
