#pragma once

#include "models/user.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class PlainLabel;
class SelectorChip;
class TextButton;

// "以什么身份发布": the audience chip and, for a new post, the identity chip
// with their menus, and the way to a verified identity for a user who has
// none. Choices are reported; the composer keeps them.
class ComposerPostOptions : public QWidget {
    Q_OBJECT
public:
    static const QString hideIdentity; // "__hide_identity__"

    ComposerPostOptions(bool editing, QWidget *parent = nullptr);

    void present(const std::shared_ptr<const User> &user, const QString &visibility,
                 const std::optional<QString> &roleType);

    SelectorChip *audienceChip() const { return _audience; }
    SelectorChip *identityChip() const { return _identity; }
    QWidget *identityHint() const { return _hint; }
    TextButton *applyButton() const { return _apply; }

    // The label of a role: the user's label at its position, else the role type.
    static QString roleLabel(const User &user, const QString &roleType);

Q_SIGNALS:
    void visibilityChosen(const QString &value);
    void roleChosen(const std::optional<QString> &roleType);
    void applyIdentityRequested();

private:
    void openAudienceMenu();
    void openIdentityMenu();

    bool _editing;
    std::shared_ptr<const User> _user;
    QString _visibility;
    std::optional<QString> _roleType;
    PlainLabel *_title;
    QWidget *_hint;
    TextButton *_apply;
    SelectorChip *_audience;
    SelectorChip *_identity = nullptr;
};
