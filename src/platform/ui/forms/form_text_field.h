#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PlainLabel;
class QAction;
class QLineEdit;

// One text field of a form: an optional caption above it, the input itself
// (optionally with an icon before the text), and below it either the help
// text or, after a failed check, the error. The check runs only when the
// form asks for it (validate()), never while the user types.
class FormTextField : public QWidget {
    Q_OBJECT
public:
    // Answers the error text for the field's current text, or nothing when it is acceptable.
    using Validator = std::function<std::optional<QString>(const QString &text)>;

    explicit FormTextField(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return _edit; }
    QString text() const;
    void setText(const QString &text);

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setHelperText(const QString &text);
    void setLeadingIcon(const QString &asset);
    void setValidator(Validator validator);

    // Runs the check, shows or clears the error, and answers whether the text passed.
    bool validate();
    std::optional<QString> errorText() const { return _error; }
    QString helperText() const { return _helper; }

    static QColor errorColor();

private:
    void applyColours();
    void tintLeadingIcon();
    void showBelow();

    PlainLabel *_caption;
    QLineEdit *_edit;
    PlainLabel *_below;
    QAction *_leadingIcon = nullptr;
    QString _leadingAsset;
    QString _helper;
    std::optional<QString> _error;
    Validator _validator;
};
