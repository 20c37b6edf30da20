#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The form that bans a user from a community by id, with an optional reason.
// "拉黑" only announces the wish (banRequested); whoever opened the dialog
// sends it and closes the dialog once the server accepted.
class CommunityBanDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommunityBanDialog(QWidget *parent);

    QLineEdit *userIdField() const { return _userId; }
    QLineEdit *reasonField() const { return _reason; }
    QPushButton *banButton() const { return _ban; }
    QPushButton *cancelButton() const { return _cancel; }

Q_SIGNALS:
    void banRequested();

private:
    QLineEdit *_userId;
    QLineEdit *_reason;
    QPushButton *_ban;
    QPushButton *_cancel;
};
