#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

// The row of a user's identity badges on a profile. On someone else's
// profile without labels it shows nothing and takes no space; on the own
// profile it shows "还没有认证身份" without labels and, when given a manage
// action, a button that runs it ("申请身份", or "管理" with labels).
class ProfileIdentitySection : public QWidget {
    Q_OBJECT
public:
    ProfileIdentitySection(const QStringList &labels, bool isOwnProfile, std::function<void()> onManage = {},
                           QWidget *parent = nullptr);

    // Null where the section has none.
    QLabel *emptyText() const { return _emptyText; }
    QAbstractButton *manageButton() const { return _manage; }

private:
    QLabel *_emptyText = nullptr;
    QAbstractButton *_manage = nullptr;
};
