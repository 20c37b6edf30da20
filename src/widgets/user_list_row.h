#pragma once

#include "models/user.h"

#include <QWidget>

#include <optional>

class ElidedLabel;
class QHBoxLayout;
class QVBoxLayout;

// One person in a list of people: the avatar, the name in bold, "@" and the
// username, an optional third line, and the row's own buttons at the end; a
// thin divider under it unless it is the last row. Rows are recycled: bind
// shows another person in the same widget.
class UserListRow : public QWidget {
    Q_OBJECT
public:
    explicit UserListRow(double avatarRadius, QWidget *parent = nullptr);

    void bind(const std::optional<User> &user, const QString &title, const QString &handle,
              const std::optional<QString> &detail, bool divider);

    // Where the row's buttons go.
    QHBoxLayout *trailing() const { return _trailing; }
    QWidget *avatar() const { return _avatar; }
    ElidedLabel *titleLabel() const { return _title; }
    ElidedLabel *handleLabel() const { return _handle; }
    ElidedLabel *detailLabel() const { return _detail; }

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColours();

    double _avatarRadius;
    QHBoxLayout *_row;
    QWidget *_avatar = nullptr;
    ElidedLabel *_title;
    ElidedLabel *_handle;
    ElidedLabel *_detail;
    QHBoxLayout *_trailing;
    bool _divider = true;
};
