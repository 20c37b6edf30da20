/*
 * Answers reads from memory and turns each change into a write that finishes later. Getters meet
 * in get(), which looks in the map or, for the secret key, in _token. Setters meet in set(), which
 * sends ordinary values through keepChange() to the file writer and the token through
 * replaceToken() to the secret store. The token side opens only when loadToken() has run to its
 * end and completed _tokenLoaded; until then token writes wait there, while ordinary keys work
 * from the start.
 */
#include "platform/prefs/preferences_store.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_errors.h"

#include <cmath>
#include <stdexcept>

namespace {

const QString storeTag = QStringLiteral("Prefs");

// Gives the log the length alone, so the token's text stays out of it: 40 characters show as
// yes(40chars).
QString tokenSummary(const QString &token)
{
    return QStringLiteral("yes(%1chars)").arg(token.size());
}

} // namespace

const QString PreferencesStore::accessTokenKey = QStringLiteral("access_token");

QCoro::Task<std::shared_ptr<PreferencesStore>>
PreferencesStore::open(QString filePath, std::shared_ptr<SecretStore> secrets, PreferencesWriter::Timing timing)
{
    if (!secrets)
        throw PreferencesOpenError(QStringLiteral("no secret store given"));
    std::shared_ptr<PreferencesStore> store = openWithoutToken(std::move(filePath), timing);
    QCoro::Task<> loading = store->loadToken(std::move(secrets));
    co_await std::move(loading);
    co_return store;
}

std::shared_ptr<PreferencesStore> PreferencesStore::openWithoutToken(QString filePath, PreferencesWriter::Timing timing)
{
    PreferencesFile file(std::move(filePath));
    PreferenceMap values = file.load();
    return std::shared_ptr<PreferencesStore>(new PreferencesStore(std::move(file), std::move(values), timing));
}

// The lambda returns the map by value, so each write works on the values as they stood when it
// began. It holds a bare `this`, so the store must stay where it was constructed.
PreferencesStore::PreferencesStore(PreferencesFile file, PreferenceMap values, PreferencesWriter::Timing timing)
    : _values(std::move(values)), _writer(
                                      std::move(file), [this] { return _values; }, timing)
{
}

QCoro::Task<> PreferencesStore::loadToken(std::shared_ptr<SecretStore> secrets)
{
    if (!secrets)
        throw PreferencesOpenError(QStringLiteral("no secret store given"));
    // _secrets is set before the first wait, so it also marks a load in progress: a second call
    // throws even while the first is still reading.
    if (_secrets)
        throw std::logic_error("the preferences' secret store is handed over once");
    // Holds the store across the waits below; the caller may drop its last pointer meanwhile. This
    // needs a store owned by a shared_ptr, as openWithoutToken() makes it.
    auto self = shared_from_this();
    _secrets = std::move(secrets);
    QCoro::Task<std::optional<QString>> reading = readToken(*_secrets);
    _token = co_await std::move(reading);
    QCoro::Task<> adopting = adoptTokenLeftInFile();
    co_await std::move(adopting);
    // Completed last, because replaceToken() waits for it. Any earlier, a sign-in during the move
    // could be overwritten when adoptTokenLeftInFile() resumes and assigns the old token.
    _tokenLoaded.complete();
}

QCoro::Task<> PreferencesStore::tokenReady() const
{
    if (isTokenLoaded())
        co_return;
    QCoro::Task<> waiting = _tokenLoaded.wait();
    co_await std::move(waiting);
}

bool PreferencesStore::isSecretKey(const QString &key)
{
    return key == accessTokenKey;
}

// A secret store that cannot be read costs the stored session, not the start.
QCoro::Task<std::optional<QString>> PreferencesStore::readToken(SecretStore &secrets)
{
    try {
        // Awaited inside the try, so that a failure of the read arrives in this catch and not at
        // the caller.
        co_return co_await secrets.read(accessTokenKey);
    } catch (...) {
        logLine(storeTag, QStringLiteral("the %1 secret store cannot be read (%2); starting without a stored token")
                              .arg(secrets.backendName(), currentExceptionText()));
    }
    co_return std::nullopt;
}

// Earlier builds kept the token in the file. It moves to the secret store
// unless that already holds one (then the file's copy is the stale one).
QCoro::Task<> PreferencesStore::adoptTokenLeftInFile()
{
    const auto left = _values.constFind(accessTokenKey);
    if (left == _values.constEnd())
        co_return;
    // Null when the entry is not text; such an entry is not moved, only dropped from the file
    // below.
    const QString *token = std::get_if<QString>(&left.value());
    if (!_token && token && !token->isEmpty()) {
        // A copy, because _values may change while the secret store is writing and the pointer
        // would then dangle.
        const QString moving = *token;
        try {
            co_await _secrets->write(accessTokenKey, moving);
        } catch (...) {
            logLine(storeTag,
                    QStringLiteral("the token in the preferences file cannot move to the %1 secret store (%2); "
                                   "it stays there until the next sign-in")
                        .arg(_secrets->backendName(), currentExceptionText()));
            // The session still works for this run. The entry stays in _values, so file writes
            // keep carrying it until replaceToken() succeeds and drops it.
            _token = moving;
            co_return;
        }
        _token = moving;
        logLine(storeTag, QStringLiteral("token moved from the preferences file to the %1 secret store: %2")
                              .arg(_secrets->backendName(), tokenSummary(moving)));
    }
    try {
        // A failed write is only logged here: the entry has already left _values, so the next
        // write that succeeds leaves it out of the file.
        QCoro::Task<> dropping = dropTokenLeftInFile();
        co_await std::move(dropping);
    } catch (const PreferencesWriteError &e) {
        logLine(storeTag, QStringLiteral("token copy not yet removed from the preferences file (non-critical): ")
                              + QString::fromUtf8(e.what()));
    }
}

// Goes through get(), so asking for the token before it is loaded throws PreferencesPendingError
// instead of answering false.
bool PreferencesStore::contains(const QString &key) const
{
    return get(key).has_value();
}

QStringList PreferencesStore::keys() const
{
    QStringList keys;
    // The map can still hold a token copy that has not moved. Skipping it here keeps the key from
    // being listed twice, or before the token is loaded.
    for (const QString &key : _values.keys()) {
        if (!isSecretKey(key))
            keys.append(key);
    }
    if (isTokenLoaded() && _token)
        keys.append(accessTokenKey);
    keys.sort();
    return keys;
}

std::optional<PreferenceValue> PreferencesStore::get(const QString &key) const
{
    if (isSecretKey(key)) {
        if (!isTokenLoaded())
            throw PreferencesPendingError(QStringLiteral("\"%1\" was read before the secret store was").arg(key));
        return _token ? std::optional<PreferenceValue>(*_token) : std::nullopt;
    }
    const auto found = _values.constFind(key);
    if (found == _values.constEnd())
        return std::nullopt;
    return found.value();
}

// Converts nothing: a stored qint64 3 read through getDouble() throws instead of giving 3.0.
template<typename T>
std::optional<T> PreferencesStore::typed(const QString &key) const
{
    const std::optional<PreferenceValue> value = get(key);
    if (!value)
        return std::nullopt;
    if (const T *typedValue = std::get_if<T>(&*value))
        return *typedValue;
    // The default-constructed T serves only to get the wanted type's name for the message.
    throw PreferencesTypeError(
        QStringLiteral("preference \"%1\" holds %2, not %3")
            .arg(key, preferenceTypeName(*value), preferenceTypeName(PreferenceValue(std::in_place_type<T>))));
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    return typed<QString>(key);
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    return typed<qint64>(key);
}

std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    return typed<double>(key);
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    return typed<bool>(key);
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    return typed<QStringList>(key);
}

// Like the other typed setters, this is a plain function that hands on the task of set(); the
// arguments move into that coroutine's frame and live there while it waits.
QCoro::Task<> PreferencesStore::setString(QString key, QString value)
{
    return set(std::move(key), std::move(value));
}

QCoro::Task<> PreferencesStore::setInt(QString key, qint64 value)
{
    return set(std::move(key), value);
}

QCoro::Task<> PreferencesStore::setDouble(QString key, double value)
{
    return set(std::move(key), value);
}

QCoro::Task<> PreferencesStore::setBool(QString key, bool value)
{
    return set(std::move(key), value);
}

QCoro::Task<> PreferencesStore::setStringList(QString key, QStringList value)
{
    return set(std::move(key), std::move(value));
}

QCoro::Task<> PreferencesStore::set(QString key, PreferenceValue value)
{
    // JSON has no form for NaN or infinity. The check comes before memory is touched, and the
    // error reaches the caller when the task is awaited.
    if (const double *number = std::get_if<double>(&value); number && !std::isfinite(*number))
        throw PreferencesTypeError(QStringLiteral("preference \"%1\" cannot hold a non-finite number").arg(key));
    if (isSecretKey(key)) {
        if (!std::holds_alternative<QString>(value))
            throw PreferencesTypeError(QStringLiteral("preference \"%1\" holds text only").arg(key));
        co_await replaceToken(std::get<QString>(std::move(value)));
        co_return;
    }
    // QCoro runs a task at once up to its first suspension, so the map already holds the value
    // when the call returns, awaited or not.
    _values.insert(key, std::move(value));
    QCoro::Task<> keeping = keepChange();
    co_await std::move(keeping);
}

QCoro::Task<> PreferencesStore::remove(QString key)
{
    if (isSecretKey(key)) {
        co_await replaceToken(std::nullopt);
        co_return;
    }
    // Removing an absent key changes nothing, so it costs no write.
    if (_values.remove(key) == 0)
        co_return;
    QCoro::Task<> keeping = keepChange();
    co_await std::move(keeping);
}

QCoro::Task<> PreferencesStore::clear()
{
    _values.clear();
    QCoro::Task<> keeping = keepChange(); // the file is written while the secret store works (or opens)
    QCoro::Task<> forgetting = replaceToken(std::nullopt);
    // Both tasks are already running. If the secret store fails, its error is the one reported,
    // and the file write goes on in the writer regardless.
    co_await std::move(forgetting);
    co_await std::move(keeping);
}

// Ends when what memory holds now is on disk. Touches nothing of the store
// once it waits, so the store may go meanwhile.
QCoro::Task<> PreferencesStore::keepChange()
{
    Pending<void> write = _writer.changed();
    QCoro::Task<> waiting = write.wait();
    co_await std::move(waiting);
}

QCoro::Task<> PreferencesStore::dropTokenLeftInFile()
{
    if (_values.remove(accessTokenKey) == 0)
        co_return;
    QCoro::Task<> keeping = keepChange();
    co_await std::move(keeping);
}

// Memory changes at once so that reads right after the call see the new
// token; a failure puts the previous one back unless a newer write came since.
QCoro::Task<> PreferencesStore::replaceToken(std::optional<QString> token)
{
    auto self = shared_from_this();
    if (!isTokenLoaded()) {
        QCoro::Task<> loading = tokenReady();
        co_await std::move(loading);
    }
    // Taken after the wait above, so it is the loaded token and not the empty state before it.
    const std::optional<QString> previous = _token;
    // Tells overlapping writes apart. With B written as generation 1 and C as generation 2, a
    // failure of B finds 1 against 2 and leaves C in memory.
    const quint64 generation = ++_tokenGeneration;
    _token = token;
    try {
        if (token)
            co_await _secrets->write(accessTokenKey, *token);
        else
            co_await _secrets->remove(accessTokenKey);
    } catch (...) {
        if (generation == _tokenGeneration)
            _token = previous;
        // Whatever the secret store threw comes out as PreferencesWriteError, the type callers
        // already handle for the file.
        throw PreferencesWriteError(QStringLiteral("the %1 secret store cannot keep \"%2\": %3")
                                        .arg(_secrets->backendName(), accessTokenKey, currentExceptionText()));
    }
    // Only after the secret store has kept the change, so a failure there does not cost the file's
    // copy. Left behind after a sign-out, that copy would be adopted again at the next start.
    QCoro::Task<> dropping = dropTokenLeftInFile();
    co_await std::move(dropping);
}
