#pragma once

#include "platform/prefs/preferences_store.h"
#include "platform/system/picked_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include <qcorotask.h>

// The one unfinished post of a signed-in user, kept in the preferences store:
// its trimmed text and the paths of its pictures, in order. Each account of
// the machine has its own, so nobody sees another user's text or pictures.
// Nothing here ever fails: an unreadable store or picture is skipped.
class ComposerDraftStore {
public:
    struct Restored {
        QString text;
        QList<PickedFile> files;
        QList<QByteArray> bytes; // index-aligned with files
    };

    ComposerDraftStore(std::shared_ptr<PreferencesStore> preferences, qint64 userId);

    static QString textKey(qint64 userId);
    static QString imagePathsKey(qint64 userId);

    // The stored text (empty when none) and every stored picture that can
    // still be read; a picture that is gone is left out.
    QCoro::Task<Restored> restore() const;
    // An empty text or an empty list removes its key.
    QCoro::Task<> save(QString trimmedText, QStringList imagePaths) const;
    QCoro::Task<> clear() const;

private:
    std::shared_ptr<PreferencesStore> _preferences;
    qint64 _userId;
};
