/*
 * Supplies the colours, dialog style and flat buttons that the account dialogs share. Style sheets
 * are built inside followTheme() callbacks that ask for the colours again on each run, so a change
 * of theme reaches widgets already on screen.
 */
#include "screens/profile/settings/account_dialog_look.h"

#include "config/theme_palette.h"
#include "platform/ui/theme/theme_follower.h"

#include <QDialog>
#include <QPushButton>

namespace AccountDialogLook {

const QColor &destructiveRed()
{
    // Created on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QColor red = QColor::fromRgb(0xF4, 0x43, 0x36);
    return red;
}

const QColor &successGreen()
{
    static const QColor green = QColor::fromRgb(0x4C, 0xAF, 0x50);
    return green;
}

void apply(QDialog *dialog)
{
    // The style sheet selects by this name; renaming the dialog afterwards would lose its
    // background.
    dialog->setObjectName(QStringLiteral("accountDialog"));
    followTheme(dialog, [dialog] {
        dialog->setStyleSheet(QStringLiteral("QDialog#accountDialog { background: %1; border-radius: 20px; }")
                                  .arg(AppColors::background().name()));
    });
    dialog->setMinimumWidth(320);
}

QPushButton *textButton(const QString &text, std::function<QColor()> lookColour)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Not the dialog's default: Enter in a field presses nothing, Enter on the button reached with Tab presses it.
    button->setAutoDefault(false);
    if (!lookColour)
        lookColour = &AppColors::accent;
    // Holds the function rather than a colour, since a stored colour would stay that of the old
    // theme.
    followTheme(button, [button, lookColour = std::move(lookColour)] {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; font-size: 15px;"
                           " font-weight: 600; background: transparent; }"
                           "QPushButton:hover { background: %2; border-radius: 8px; }")
                .arg(lookColour().name(), AppColors::surface().name()));
    });
    return button;
}

} // namespace AccountDialogLook
