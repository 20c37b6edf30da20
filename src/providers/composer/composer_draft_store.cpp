/*
 * Keeps one user's unfinished post, its text and picture paths, under two preference keys that
 * carry the user id. Saving writes or removes both keys; restoring reads them back and loads the
 * pictures from their paths, so a picture returns only while its file can be read. Without a
 * preferences store nothing is read or written, and standard exceptions from storage are
 * swallowed, so the caller does not learn of a failed save.
 */
#include "providers/composer/composer_draft_store.h"

#include <exception>

ComposerDraftStore::ComposerDraftStore(std::shared_ptr<PreferencesStore> preferences, qint64 userId)
    : _preferences(std::move(preferences)), _userId(userId)
{
}

QString ComposerDraftStore::textKey(qint64 userId)
{
    return QStringLiteral("create_post_draft_text_") + QString::number(userId);
}

QString ComposerDraftStore::imagePathsKey(qint64 userId)
{
    return QStringLiteral("create_post_draft_image_paths_") + QString::number(userId);
}

QCoro::Task<ComposerDraftStore::Restored> ComposerDraftStore::restore() const
{
    Restored restored;
    if (!_preferences)
        co_return restored;
    // Copies: the store may be used again while the pictures are read.
    const std::shared_ptr<PreferencesStore> preferences = _preferences;
    QStringList paths;
    // The text is read first, so a failure on the paths still gives back the text.
    try {
        restored.text = preferences->getString(textKey(_userId)).value_or(QString());
        paths = preferences->getStringList(imagePathsKey(_userId)).value_or(QStringList());
    } catch (const std::exception &) {
        co_return restored;
    }
    for (const QString &path : std::as_const(paths)) {
        PickedFile file = PickedFile::fromPath(path);
        // Left unset when reading fails, which tells an unreadable picture from an empty file.
        std::optional<QByteArray> bytes;
        try {
            QCoro::Task<QByteArray> reading = file.readAsBytes();
            bytes = co_await std::move(reading);
        } catch (const std::exception &) {
        }
        // Skipping adds to neither list, so files and bytes stay matched by index.
        if (!bytes)
            continue;
        restored.files.append(file);
        restored.bytes.append(*bytes);
    }
    co_return restored;
}

// Empty text or an empty list removes its key instead of storing a blank; restore() reads both the
// same way.
QCoro::Task<> ComposerDraftStore::save(QString trimmedText, QStringList imagePaths) const
{
    if (!_preferences)
        co_return;
    const std::shared_ptr<PreferencesStore> preferences = _preferences;
    const qint64 userId = _userId;
    try {
        // Both changes reach memory at once; then both are awaited on disk.
        QCoro::Task<> text = trimmedText.isEmpty() ? preferences->remove(textKey(userId))
                                                   : preferences->setString(textKey(userId), trimmedText);
        QCoro::Task<> images = imagePaths.isEmpty() ? preferences->remove(imagePathsKey(userId))
                                                    : preferences->setStringList(imagePathsKey(userId), imagePaths);
        co_await std::move(text);
        co_await std::move(images);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> ComposerDraftStore::clear() const
{
    if (!_preferences)
        co_return;
    const std::shared_ptr<PreferencesStore> preferences = _preferences;
    const qint64 userId = _userId;
    // Both removals start before the first wait, so a failure while awaiting the text does not
    // keep the removal of the paths from starting.
    try {
        QCoro::Task<> text = preferences->remove(textKey(userId));
        QCoro::Task<> images = preferences->remove(imagePathsKey(userId));
        co_await std::move(text);
        co_await std::move(images);
    } catch (const std::exception &) {
    }
}
