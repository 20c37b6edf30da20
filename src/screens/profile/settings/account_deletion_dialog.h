#pragma once

#include "services/api/api_response.h"

#include <QDialog>

#include <functional>

#include <qcorotask.h>

class QPushButton;
class QStackedWidget;

// Asks before the account is deleted for good. "确认注销" sends the deletion
// and, while it runs, the text and both buttons give way to a red progress
// ring and nothing closes the dialog. Once the server has deleted the account
// the session ends (which leaves the login page alone on the stack) and a green
// notice says so; a refusal brings the text and buttons back with a red notice
// of the server's reason. Nothing of the session changes before the server
// has agreed.
class AccountDeletionDialog : public QDialog {
    Q_OBJECT
public:
    using DeleteAccount = std::function<QCoro::Task<RawApiResponse>()>;
    using SignOut = std::function<QCoro::Task<>()>;
    // Shows a notice application-wide: the page beneath goes with the session.
    using Notify = std::function<void(const QString &text, const QColor &background)>;

    AccountDeletionDialog(DeleteAccount deleteAccount, SignOut signOut, Notify notify, QWidget *parent);

    bool isDeleting() const { return _isDeleting; }
    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setDeleting(bool deleting);

    DeleteAccount _deleteAccount;
    SignOut _signOut;
    Notify _notify;
    QStackedWidget *_content;
    QWidget *_buttons;
    QPushButton *_cancel;
    QPushButton *_confirm;
    bool _isDeleting = false;
    QCoro::Task<> _confirmDeletion();
};
