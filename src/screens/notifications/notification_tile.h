#pragma once

#include "models/app_notification.h"

#include <QWidget>

class ElidedLabel;
class NotificationHeadline;
class QHBoxLayout;
class QVBoxLayout;
class SvgIconView;

// One notification in the list: the type's icon on a tinted disc, the
// sender's avatar, the sender's name with the title, the content on one line
// and the time; an unread one sits on the surface colour with a blue dot.
// Rows are recycled: bind shows another notification in the same widget.
class NotificationTile : public QWidget {
    Q_OBJECT
public:
    explicit NotificationTile(QWidget *parent = nullptr);

    void bind(const AppNotification &notification);

    const AppNotification &notification() const { return _notification; }
    NotificationHeadline *headline() const { return _headline; }
    ElidedLabel *contentLabel() const { return _content; }
    ElidedLabel *timeLabel() const { return _time; }
    SvgIconView *typeIcon() const { return _icon; }
    QWidget *avatar() const { return _avatar; }

    // The sender's display name, else the username, else "未知用户"; nothing for a
    // system notice without a sender.
    static QString senderName(const AppNotification &notification);

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColours();

    AppNotification _notification;
    QHBoxLayout *_row;
    QVBoxLayout *_texts;
    QWidget *_badge;
    SvgIconView *_icon;
    QWidget *_avatar = nullptr;
    NotificationHeadline *_headline;
    ElidedLabel *_content;
    ElidedLabel *_time;
};
