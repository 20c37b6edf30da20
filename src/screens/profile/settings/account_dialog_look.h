#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QDialog;
class QPushButton;

// The shared look of the account dialogs and the settings pages' notices:
// rounded corners of 20 px on the page background, actions as flat text
// buttons, red for what deletes or ends something and for failures, green
// for success.
namespace AccountDialogLook {

const QColor &destructiveRed();
const QColor &successGreen();

// Both follow a change of the look while the dialog is open.
void apply(QDialog *dialog);
// A flat text button in a colour of the look (the accent when none is given).
QPushButton *textButton(const QString &text, std::function<QColor()> lookColour = {});

} // namespace AccountDialogLook
