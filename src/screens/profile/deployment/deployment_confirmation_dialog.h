#pragma once

#include "providers/deploy/deployment_console.h"

#include <QDialog>
#include <QPointer>

#include <optional>

#include <qcorotask.h>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Asks for the reason of a change on the release server (at most 1000
// characters) and, for an approval, for the schema check, the word "兼容" and,
// when the backend is part of the job, the migration check. "确认" is enabled
// only when all of it is given; "返回" and closing give nothing. A tap
// outside does not close it.
class DeploymentConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int reasonLimit = 1000;

    DeploymentConfirmationDialog(const DeploymentConfirmRequest &request, QWidget *parent);

    QPlainTextEdit *reasonField() const { return _reason; }
    QCheckBox *migrationBox() const { return _migration; }
    QCheckBox *schemaBox() const { return _schema; }
    QLineEdit *confirmWordField() const { return _word; }
    QPushButton *confirmButton() const { return _confirm; }
    DeploymentConfirmation confirmation() const;

    // Opens the dialog without blocking; nothing when it was not confirmed or the parent is gone.
    static QCoro::Task<std::optional<DeploymentConfirmation>> ask(QPointer<QWidget> parent,
                                                                  DeploymentConfirmRequest request);

private:
    void refreshConfirm();

    DeploymentConfirmRequest _request;
    QPlainTextEdit *_reason;
    QCheckBox *_migration = nullptr;
    QCheckBox *_schema = nullptr;
    QLineEdit *_word = nullptr;
    QPushButton *_confirm;
};
