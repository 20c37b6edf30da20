/*
 * Exercises StoredSession, which reads the stored token, user id and user JSON and removes them
 * key by key when a session ends. Each test opens a real PreferencesStore on a temporary file,
 * with a scripted secret store that can be told to fail its writes. The main rule under test is
 * that a clean-up bound to a token goes on only while that token is still the stored one, so it
 * can't wipe a session that began meanwhile. The order of removal therefore matters, and the tests
 * vary it.
 */
#include "platform/prefs/preferences_errors.h"
#include "platform/prefs/preferences_store.h"
#include "services/api/auth/stored_session.h"

#include "platform/secrets/scripted_secret_store.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"
#include "support/prompt_preference_writes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

// Taken from StoredSession itself, so the tests store and look for the same keys that it reads and
// removes.
const QString &kToken = StoredSession::accessTokenKey;
const QString &kUserId = StoredSession::currentUserIdKey;
const QString &kUserJson = StoredSession::currentUserJsonKey;

class StoredSessionTest : public ::testing::Test {
protected:
    // A session stored under `token`, as sign-in leaves it.
    std::shared_ptr<PreferencesStore> storeSession(const QString &token)
    {
        // The counter gives each store its own file, prefs_1.json, then prefs_2.json, so a second
        // session in one test doesn't load the first one's file. The secret store, however, is
        // shared between them.
        auto store = await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs_%1.json").arg(++opened)), secrets,
                                                  testing_support::promptPreferenceWrites()));
        await(store->setString(kToken, token));
        await(store->setString(kUserId, QStringLiteral("42")));
        await(store->setString(kUserJson, QStringLiteral("{\"id\":42}")));
        return store;
    }

    // Reports the remaining keys in the fixed order token, id, JSON, whatever the order of
    // removal; expected lists have to be written in that order.
    static QStringList keysLeft(const PreferencesStore &store)
    {
        QStringList left;
        for (const QString &key : {kToken, kUserId, kUserJson}) {
            if (store.contains(key))
                left << key;
        }
        return left;
    }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    int opened = 0;
};

TEST_F(StoredSessionTest, ReadsTheThreeKeys)
{
    auto store = storeSession(QStringLiteral("old"));
    const StoredSession::Values values = StoredSession(store).read();
    EXPECT_EQ(values.token, QStringLiteral("old"));
    EXPECT_EQ(values.userId, QStringLiteral("42"));
    EXPECT_EQ(values.userJson, QStringLiteral("{\"id\":42}"));
    // Both classes must name the same key. If they drifted apart, the token would be saved as an
    // ordinary preference.
    EXPECT_EQ(kToken, PreferencesStore::accessTokenKey) << "the token must stay in the secret store";

    await(store->remove(kUserJson));
    // A removed key reads as no value, not as an empty string.
    EXPECT_FALSE(StoredSession(store).read().userJson.has_value());
}

TEST_F(StoredSessionTest, RemovesKeyByKeyOnlyWhileTheSessionIsStillStored)
{
    // With the token last, the match with the ending session holds until everything else is gone.
    const QStringList userFirst{kUserId, kUserJson, kToken};
    const QStringList tokenFirst{kToken, kUserId, kUserJson};
    // In the last row the token "old" goes first; the check before the next key then finds no
    // token equal to "old", so the clean-up stops, returns false and leaves id and JSON behind. An
    // ending without a token matches nothing, not even a store that has none to compare.
    const struct {
        const char *name;
        std::optional<QString> stored; // none: no token stored at all
        QStringList order;
        SessionToEnd ending;
        bool finished;
        QStringList left;
    } cases[] = {
        {"the ending token is stored",
         QStringLiteral("old"),
         userFirst,
         SessionToEnd::storedUnder(QStringLiteral("old")),
         true,
         {}},
        {"a newer token is stored",
         QStringLiteral("new"),
         userFirst,
         SessionToEnd::storedUnder(QStringLiteral("old")),
         false,
         {kToken, kUserId, kUserJson}},
        {"no token to end",
         QStringLiteral("old"),
         userFirst,
         SessionToEnd::storedUnder(std::nullopt),
         false,
         {kToken, kUserId, kUserJson}},
        {"no token stored",
         std::nullopt,
         userFirst,
         SessionToEnd::storedUnder(QStringLiteral("old")),
         false,
         {kUserId, kUserJson}},
        {"whatever is stored goes", QStringLiteral("new"), tokenFirst, SessionToEnd::whateverIsStored(), true, {}},
        // Removing the token first ends the match: only an unconditional clean-up can go in that order.
        {"token first under a token",
         QStringLiteral("old"),
         tokenFirst,
         SessionToEnd::storedUnder(QStringLiteral("old")),
         false,
         {kUserId, kUserJson}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto store = storeSession(c.stored.value_or(QStringLiteral("x")));
        // The row without a stored token first saves a placeholder and then removes it, so the id
        // and JSON are present as in the other rows.
        if (!c.stored)
            await(store->remove(kToken));
        EXPECT_EQ(await(StoredSession(store).removeKeys(c.order, c.ending)), c.finished);
        EXPECT_EQ(keysLeft(*store), c.left);
    }
}

TEST_F(StoredSessionTest, ASessionStoredDuringTheCleanUpStopsIt)
{
    auto store = storeSession(QStringLiteral("old"));
    auto removing = testing_support::start(StoredSession(store).removeKeys(
        {kUserId, kUserJson, kToken}, SessionToEnd::storedUnder(QStringLiteral("old"))));
    ASSERT_FALSE(removing->done) << "the first removal waits for the file";
    // A sign-in completes while that removal is on its way.
    auto signingIn = testing_support::start([](std::shared_ptr<PreferencesStore> prefs) -> QCoro::Task<bool> {
        co_await prefs->setString(kToken, QStringLiteral("new"));
        co_return true;
    }(store));

    ASSERT_TRUE(testing_support::waitDone(removing));
    ASSERT_TRUE(testing_support::waitDone(signingIn));
    EXPECT_FALSE(removing->result());
    // The id was already being removed when "new" was stored, so it is gone. The check before the
    // next key saw the new token and stopped, which spares the JSON and the token.
    EXPECT_EQ(keysLeft(*store), (QStringList{kToken, kUserJson}));
    EXPECT_EQ(store->getString(kToken), QStringLiteral("new"));
}

TEST_F(StoredSessionTest, AFailedRemovalIsReportedOrThrown)
{
    const QStringList order{kToken, kUserId, kUserJson};
    auto store = storeSession(QStringLiteral("old"));
    // Switched on only after the session is stored, because storing the token needs the secret
    // store too.
    secrets->failWrites = true;

    QStringList failed;
    // With a handler, a failed key is reported and the loop carries on. The result is true even
    // though the token is still there: it says that the clean-up ran to its end, not that each key
    // is gone.
    const bool finished = await(StoredSession(store).removeKeys(
        order, SessionToEnd::whateverIsStored(), [&failed](const QString &key, std::exception_ptr error) {
            EXPECT_TRUE(error);
            failed << key;
        }));
    EXPECT_TRUE(finished);
    EXPECT_EQ(failed, QStringList{kToken});
    EXPECT_EQ(keysLeft(*store), QStringList{kToken}) << "the other keys still go";

    secrets->failWrites = false;
    // The second half needs a complete session again, so writes are allowed just long enough to
    // store one.
    store = storeSession(QStringLiteral("old"));
    secrets->failWrites = true;
    EXPECT_THROW(await(StoredSession(store).removeKeys(order, SessionToEnd::whateverIsStored())),
                 PreferencesWriteError);
    // Without a handler the first failure is thrown. The token comes first in this order, so the
    // other two keys were never tried and all three remain.
    EXPECT_EQ(keysLeft(*store), (QStringList{kToken, kUserId, kUserJson}));
}

} // namespace
