#pragma once

#include <QAbstractButton>
#include <QMargins>

class ProgressRing;

// A small pill that sends one friend request to a user, for user cards and
// result rows. It asks for the relation once when built: friends hide it
// (it then takes no room), a pending request either way shows "已发送".
// A press sends the request unless one is in flight or already sent; the
// outcome is told in a snack bar. Answers that arrive after the button is
// gone are dropped.
class AddFriendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AddFriendButton(qint64 userId, int height = 32, QMargins padding = QMargins(16, 6, 16, 6),
                             QWidget *parent = nullptr);

    bool isLoading() const { return _isLoading; }
    bool requestSent() const { return _requestSent; }
    bool alreadyFriends() const { return _alreadyFriends; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _initStatus();
    void _sendRequest();
    void setLoading(bool loading);
    void showSnackBar(const QString &text);

    qint64 _userId;
    int _height;
    QMargins _padding;
    bool _isLoading = false;
    bool _requestSent = false;
    bool _alreadyFriends = false;
    ProgressRing *_spinner;
};
