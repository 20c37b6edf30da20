#pragma once

#include <QDialog>
#include <QString>

#include <optional>

#include <qcorotask.h>

class QPlainTextEdit;
class QPushButton;

// Asks for the reason to join a community that needs approval: "提交" gives
// the text as typed (also when empty), "取消" or closing gives nothing.
class CommunityJoinDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommunityJoinDialog(QWidget *parent);

    QPlainTextEdit *field() const { return _field; }
    QPushButton *submitButton() const { return _submit; }
    QPushButton *cancelButton() const { return _cancel; }

    static QCoro::Task<std::optional<QString>> ask(QWidget *parent);

private:
    QPlainTextEdit *_field;
    QPushButton *_submit;
    QPushButton *_cancel;
};
