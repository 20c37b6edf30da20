#pragma once

#include "models/conversation.h"

#include <QWidget>

class Badge;
class ElidedLabel;
class QHBoxLayout;
class QLabel;

// One row of the conversation list: avatar, title, time, the preview line
// and, while unread, a count badge on a faint accent tint. Server texts are
// drawn as plain text. The whole row is tappable, and a Tab stop that Enter
// or Space opens, with a ring while the keyboard is on it. Rows are recycled: the row
// shows whatever setConversation last gave it.
class KarvoConversationTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarRadius = 24;

    explicit KarvoConversationTile(QWidget *parent = nullptr);

    void setConversation(const Conversation &conversation);
    const Conversation &conversation() const { return _conversation; }

    ElidedLabel *title() const { return _title; }
    ElidedLabel *preview() const { return _preview; }
    QLabel *time() const { return _time; }
    Badge *unreadBadge() const { return _badge; }
    QWidget *avatar() const { return _avatar; }
    bool isUnread() const { return _conversation.unreadCount > 0; }

    // The badge text: the count below 100, "99+" from 100 on.
    static QString unreadText(qint64 count);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *buildAvatar() const;
    void applyColours();

    Conversation _conversation;
    QHBoxLayout *_row;
    QWidget *_avatar = nullptr;
    ElidedLabel *_title;
    QLabel *_time;
    ElidedLabel *_preview;
    Badge *_badge;
};
