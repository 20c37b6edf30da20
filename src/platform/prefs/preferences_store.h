#pragma once

#include "platform/async/task_helpers.h"
#include "platform/prefs/preference_value.h"
#include "platform/prefs/preferences_file.h"
#include "platform/prefs/preferences_writer.h"
#include "platform/secrets/secret_store.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcorotask.h>

// The typed key-value preferences of the client, opened once at start-up and
// handed to whoever needs it. Memory is the source of truth for reads: they
// answer at once and see every write made before them. A write changes memory
// at once; the file follows on a worker thread, many changes in one write
// (see PreferencesWriter). The returned task ends when the change is on disk,
// so a caller that must not lose it (the session) awaits it; when the file
// cannot be written it fails (PreferencesWriteError) and the change stays in
// memory, pending, to go out with the next write. Quitting the application
// writes whatever is pending.
//
// "access_token" never reaches the file: it lives in the secret store and is
// read from there once, when the secret store is handed over. Its writes end
// when the secret store has kept them and, on failure, put the previous token
// back.
//
// The secret store may be handed over after the file is open (a keyring
// service can take seconds to answer, and the window needs only the file):
// until the token has been read, reading it fails with
// PreferencesPendingError and changing it waits for it; whoever needs the
// token first awaits tokenReady().
class PreferencesStore : public std::enable_shared_from_this<PreferencesStore> {
public:
    static const QString accessTokenKey;

    // Opens the file (see PreferencesFile::load for damaged files) and the
    // secret, moving a token left in the file into the secret store. Fails
    // with PreferencesOpenError.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> open(QString filePath, std::shared_ptr<SecretStore> secrets,
                                                               PreferencesWriter::Timing timing = {});
    // Opens the file only; the token follows with loadToken().
    static std::shared_ptr<PreferencesStore> openWithoutToken(QString filePath, PreferencesWriter::Timing timing = {});

    static bool isSecretKey(const QString &key);

    // Reads the token from `secrets`, which keeps it from then on, and moves a
    // token left in the file there. Once per store; never fails (an unreadable
    // secret store costs the stored session, not the run).
    QCoro::Task<> loadToken(std::shared_ptr<SecretStore> secrets);
    bool isTokenLoaded() const { return _tokenLoaded.isCompleted(); }
    // Ends when the token has been read; at once when it has.
    QCoro::Task<> tokenReady() const;

    bool contains(const QString &key) const;
    QStringList keys() const; // sorted; the token among them once it has been read
    std::optional<PreferenceValue> get(const QString &key) const;

    // None when the key is absent; PreferencesTypeError when it holds another type.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> setInt(QString key, qint64 value);
    QCoro::Task<> setDouble(QString key, double value); // finite values only
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setStringList(QString key, QStringList value);
    QCoro::Task<> remove(QString key);
    QCoro::Task<> clear();

    // How many times the file has been written since the store opened.
    quint64 fileWrites() const { return _writer.fileWrites(); }

private:
    PreferencesStore(PreferencesFile file, PreferenceMap values, PreferencesWriter::Timing timing);

    static QCoro::Task<std::optional<QString>> readToken(SecretStore &secrets);
    QCoro::Task<> adoptTokenLeftInFile();

    template<typename T>
    std::optional<T> typed(const QString &key) const;

    QCoro::Task<> set(QString key, PreferenceValue value);
    QCoro::Task<> keepChange();
    QCoro::Task<> dropTokenLeftInFile();
    QCoro::Task<> replaceToken(std::optional<QString> token);

    PreferenceMap _values;
    std::shared_ptr<SecretStore> _secrets;
    std::optional<QString> _token;
    Pending<void> _tokenLoaded;
    quint64 _tokenGeneration = 0;
    PreferencesWriter _writer; // last: it reads _values until it is gone
};
