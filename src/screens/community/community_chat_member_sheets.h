#pragma once

#include "models/community_member.h"

#include <QList>
#include <QString>
#include <QWidget>

class FieldListChoice;
class QLineEdit;
class QListWidget;
class QLabel;

// Member helpers and the two member sheets of the community chat.
class CommunityChatMembers {
public:
    CommunityChatMembers() = delete;

    // The trimmed display name, else the trimmed user name, else "用户" + user id.
    static QString memberName(const CommunityMember &member);
    // "创始人", "管理员", or "成员" for any other role.
    static QString roleLabel(const QString &role);
    // The members whose display name, user name (lower-cased) or user id contain the trimmed, lower-cased query.
    static QList<CommunityMember> filter(const QList<CommunityMember> &members, const QString &query);
    // A round avatar of the default size: the picture (http(s) only) or the name's first character.
    static QWidget *avatar(const QString &name, const std::optional<QString> &avatarUrl);
};

// The "@ 提及成员" sheet: a search field over the loaded members; choosing
// one (a click, or ↑/↓ and Enter in the field, which has the focus) closes
// the sheet with the member's user id.
class MentionPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit MentionPickerSheet(QList<CommunityMember> members, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return _search; }
    QListWidget *list() const { return _list; }
    QLabel *noMatch() const { return _noMatch; }
    const QList<CommunityMember> &shown() const { return _shown; }

private:
    void applyFilter(const QString &query);
    void choose(int row);

    QList<CommunityMember> _members;
    QList<CommunityMember> _shown;
    QLineEdit *_search;
    QListWidget *_list;
    QLabel *_noMatch;
    FieldListChoice *_keys = nullptr;
};

// The online members as they were when the sheet opened.
class OnlineMembersSheet : public QWidget {
    Q_OBJECT
public:
    explicit OnlineMembersSheet(const QList<CommunityMember> &online, QWidget *parent = nullptr);
};
