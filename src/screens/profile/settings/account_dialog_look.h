#pragma once

#include <QColor>
#include <QString>

class QDialog;
class QPushButton;

// The shared look of the account dialogs and the settings pages' notices:
// rounded corners of 20 px on the page background, actions as flat text
// buttons, red for what deletes or ends something and for failures, green
// for success.
namespace AccountDialogLook {

const QColor &destructiveRed();
const QColor &successGreen();

void apply(QDialog *dialog);
// A flat text button in `color` (the accent when invalid).
QPushButton *textButton(const QString &text, const QColor &color = {});

} // namespace AccountDialogLook
