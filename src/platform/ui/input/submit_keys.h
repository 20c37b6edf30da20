#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The keys that submit a text field on the desktop (Return and the keypad's
// Enter alike). `Enter`: Enter and Ctrl+Enter submit, Shift+Enter is left to
// the field, which adds a line; `CtrlEnter`: only Ctrl+Enter submits, Enter
// is left to the field. A key that submits is taken from the field, so it
// never also types a line.
class SubmitKeys : public QObject {
    Q_OBJECT
public:
    enum class Key { Enter, CtrlEnter };

    // The field keeps the binding for its life.
    static void bind(QWidget *field, Key key, std::function<void()> submit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SubmitKeys(QWidget *field, Key key, std::function<void()> submit);

    Key _key;
    std::function<void()> _submit;
};
