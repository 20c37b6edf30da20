#pragma once

#include "models/user.h"

#include <QWidget>

// The top of another user's profile: the cover picture 180 high (a violet
// gradient band without one), the avatar hanging 40 below the cover's edge
// with a white ring, and, for friends, the online light at the avatar's
// corner. Presses on the cover and the avatar are reported only when the user
// has that picture.
class UserProfileCover : public QWidget {
    Q_OBJECT
public:
    static constexpr int coverHeight = 180;
    static constexpr int avatarRadius = 44;

    UserProfileCover(const User &user, bool showOnlineDot, QWidget *parent = nullptr);

    QWidget *cover() const { return _cover; }
    QWidget *avatar() const { return _avatarFrame; }
    // Null unless the online light is shown.
    QWidget *onlineDot() const { return _dot; }

Q_SIGNALS:
    void coverPressed();
    void avatarPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _hasCover;
    bool _hasAvatar;
    QWidget *_cover;
    QWidget *_avatarFrame;
    QWidget *_dot = nullptr;
};
