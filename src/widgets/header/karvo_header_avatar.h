#pragma once

#include "models/user.h"

#include <QWidget>

#include <optional>

// The signed-in user's small round avatar in a tab header: the picture, or
// the initials without one. Tappable (a pointing hand, tapped()) only when set so.
class KarvoHeaderAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int radius = 18;

    explicit KarvoHeaderAvatar(QWidget *parent = nullptr);

    void setUser(const std::optional<User> &user);
    void setTappable(bool tappable);
    bool isTappable() const { return _tappable; }

    QSize sizeHint() const override { return {2 * radius, 2 * radius}; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *_avatar = nullptr;
    std::optional<User> _user;
    bool _tappable = false;
};
