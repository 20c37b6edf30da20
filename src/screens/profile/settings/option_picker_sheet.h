#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class QAbstractButton;

// One choice of an option picker: the value it stands for, its label and,
// when set, a line of description under the label and a leading icon.
struct PickerOption {
    QString value;
    QString label;
    QString description{};
    QString icon{};
};

// The content of a choice sheet: a title in 18 px bold, then one card per
// option in list order. The option whose value equals the current one exactly
// is marked (accent border, tinted background, accent label and a check mark
// at its end); a current value outside the list marks nothing. A click on an
// option closes the sheet that holds this content with the option's value.
class OptionPickerSheet : public QWidget {
    Q_OBJECT
public:
    OptionPickerSheet(const QString &title, const QList<PickerOption> &options, const QString &current,
                      QWidget *parent = nullptr);

    QList<QAbstractButton *> optionButtons() const { return _buttons; }
    // The index of the marked option, or -1.
    int markedIndex() const { return _marked; }

    // Opens the sheet over `anchor`'s window and answers the chosen value;
    // none when the sheet was closed otherwise. Opened by a row that asked to
    // have its choices next to it, a wide window shows them as a menu there,
    // the option in force checked.
    static QCoro::Task<std::optional<QString>> pick(QWidget *anchor, QString title, QList<PickerOption> options,
                                                    QString current);

private:
    void applyColours();

    QList<PickerOption> _options;
    QList<QAbstractButton *> _buttons;
    int _marked = -1;
};
