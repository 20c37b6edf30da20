#pragma once

#include "platform/providers/provider.h"

#include <QHash>
#include <QString>

#include <any>
#include <memory>
#include <optional>

// What the user typed into a box and has not sent yet, by the box's key (a
// conversation, a post's comments): its text and whatever the box holds with
// it (a quoted message, a reply target). Kept in memory while the client runs,
// so that a box shown again for the same key shows it again; the signed-in
// account's only: another sign-in starts with none. UI thread only.
class TypedDrafts {
public:
    struct Draft {
        QString text;
        std::any extra{}; // the box's own, read back with the type it was kept with
    };

    // A draft with no text and nothing beside it is forgotten.
    void keep(const QString &key, Draft draft);
    std::optional<Draft> find(const QString &key) const;

private:
    QHash<QString, Draft> _drafts;
};

extern const Provider<std::shared_ptr<TypedDrafts>> typedDraftsProvider;
