#pragma once

#include "platform/prefs/preference_value.h"
#include "platform/prefs/preferences_file.h"
#include "platform/secrets/secret_store.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcorotask.h>

// The typed key-value preferences of the client, opened once at start-up and
// handed to whoever needs it. Reads answer from memory at once. A write
// changes memory at once and then keeps the change; the returned task ends
// when the change is kept, or fails (PreferencesWriteError) with memory back
// at what is kept. Writes to ordinary keys reach the file before the call
// returns, so a caller that does not await them loses nothing.
//
// "access_token" never reaches the file: it lives in the secret store and is
// read from there once, when the store opens.
class PreferencesStore : public std::enable_shared_from_this<PreferencesStore> {
public:
    static const QString accessTokenKey;

    // Opens the file (see PreferencesFile::load for damaged files) and the
    // secret, moving a token left in the file into the secret store. Fails
    // with PreferencesOpenError.
    static QCoro::Task<std::shared_ptr<PreferencesStore>> open(QString filePath, std::shared_ptr<SecretStore> secrets);

    static bool isSecretKey(const QString &key);

    bool contains(const QString &key) const;
    QStringList keys() const; // sorted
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

private:
    PreferencesStore(PreferencesFile file, PreferenceMap values, std::shared_ptr<SecretStore> secrets,
                     std::optional<QString> token);

    static QCoro::Task<std::optional<QString>> readToken(SecretStore &secrets);
    QCoro::Task<> adoptTokenLeftInFile();

    template<typename T>
    std::optional<T> typed(const QString &key) const;

    QCoro::Task<> set(QString key, PreferenceValue value);
    void replaceValues(PreferenceMap values);
    void dropTokenLeftInFile();
    QCoro::Task<> replaceToken(std::optional<QString> token);

    PreferencesFile _file;
    PreferenceMap _values;
    std::shared_ptr<SecretStore> _secrets;
    std::optional<QString> _token;
    quint64 _tokenGeneration = 0;
};
