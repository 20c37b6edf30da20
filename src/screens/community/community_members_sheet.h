#pragma once

#include "models/community_member.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

class PlainLabel;
class QVBoxLayout;

// The members of a community in a bottom sheet: the first 50 as the server
// orders them, each with avatar, name and role, the founder marked with a
// star. Loads once when created; a failure leaves the list empty.
class CommunityMembersSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int limit = 50;

    explicit CommunityMembersSheet(qint64 communityId, QWidget *parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const QList<CommunityMember> &members() const { return _members; }
    QString heading() const;

private:
    void render();

    qint64 _communityId;
    bool _isLoading = true;
    QList<CommunityMember> _members;
    PlainLabel *_heading;
    QVBoxLayout *_rows;
    QCoro::Task<> _load();
};
