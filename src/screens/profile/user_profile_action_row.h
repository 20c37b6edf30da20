#pragma once

#include "screens/profile/user_friend_status.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QHBoxLayout;

// The row of friend actions under another user's profile header. While the
// first status check runs or a friend action waits for the server it is one
// grey box with a spinner and nothing can be pressed; otherwise it holds the
// buttons of the relation (add; withdraw; accept and reject; message and
// unfriend) and the more control. The row only reports presses.
class UserProfileActionRow : public QWidget {
    Q_OBJECT
public:
    explicit UserProfileActionRow(QWidget *parent = nullptr);

    // `waiting`: the placeholder in place of every control. A user the
    // signed-in user blocked is offered only "取消屏蔽".
    void show(UserFriendStatus status, bool waiting, bool blocked = false);

    bool isWaiting() const { return _waiting; }
    // The button labelled `text` in the current row, or null.
    QPushButton *button(const QString &text) const;

Q_SIGNALS:
    void sendRequestPressed();
    void cancelRequestPressed();
    void acceptPressed();
    void rejectPressed();
    void startChatPressed();
    void unfriendPressed();
    void morePressed(bool includeUnfriend);
    void unblockPressed();

private:
    QPushButton *addButton(const QString &text, bool filled, int stretch, void (UserProfileActionRow::*pressed)());
    void addPendingChip();
    void addMoreControl(bool includeUnfriend);
    void addPlaceholder();
    void clear();

    QHBoxLayout *_row;
    QList<QPointer<QPushButton>> _buttons;
    bool _waiting = true;
};
