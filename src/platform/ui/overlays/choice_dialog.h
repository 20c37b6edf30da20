#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcorotask.h>

class QPushButton;

// A modal list of answers under a title, or of plain lines of text with one
// closing button: choosing an answer closes the dialog with it; closing it
// otherwise answers nothing. Texts are shown as plain text.
class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(const QString &title, const QStringList &choices, QWidget *parent);

    const QList<QPushButton *> &choiceButtons() const { return _buttons; }
    std::optional<QString> chosen() const { return _chosen; }

    // Opens the dialog without blocking; the chosen text, or nothing.
    static QCoro::Task<std::optional<QString>> choose(QWidget *parent, const QString &title,
                                                      const QStringList &choices);
    // Shows the lines and a single closing button; returns when it is closed.
    static QCoro::Task<> inform(QWidget *parent, const QString &title, const QStringList &lines,
                                const QString &closeText);

private:
    QList<QPushButton *> _buttons;
    std::optional<QString> _chosen;
};
