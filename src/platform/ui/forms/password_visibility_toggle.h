#pragma once

#include <QObject>

class QAction;
class QLineEdit;

// The eye button at the end of a password field: shows or hides what was
// typed. The crossed eye stands while the text is hidden. Hidden at first.
class PasswordVisibilityToggle : public QObject {
    Q_OBJECT
public:
    explicit PasswordVisibilityToggle(QLineEdit *edit);

    bool isObscured() const { return _obscured; }
    void setObscured(bool obscured);
    void toggle() { setObscured(!_obscured); }
    QAction *action() const { return _action; }

Q_SIGNALS:
    void obscuredChanged(bool obscured);

private:
    void apply();

    QLineEdit *_edit;
    QAction *_action;
    bool _obscured = true;
};
