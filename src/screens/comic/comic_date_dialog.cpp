/*
 * Asks for a day with a modal calendar: pick opens the dialog without blocking the event loop,
 * suspends until it finishes, and returns the selected day only when the dialog was accepted.
 */
#include "screens/comic/comic_date_dialog.h"

#include "config/theme_palette.h"
#include "platform/ui/overlays/dialog_frame.h"
#include "platform/ui/text/plain_label.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

#include <qcorosignal.h>

namespace ComicDateDialog {

QCoro::Task<std::optional<QDate>> pick(QWidget *parent, QDate initial, QDate first, QDate last)
{
    // Held in a QPointer because the wait below can outlast the dialog: if `parent` is destroyed
    // meanwhile, the dialog goes with it and this becomes null.
    QPointer<QDialog> dialog(new QDialog(parent));
    auto *calendar = new QCalendarWidget;
    calendar->setDateRange(first, last);
    // std::clamp needs `first` not to be after `last`. With a range of 1 to 31 May, an `initial`
    // of 3 June selects 31 May.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { selection-background-color: %1; }")
                                .arg(AppColors::accent().name()));
    auto *title = new PlainLabel(QStringLiteral("选择日期"));
    setFontStyle(title, 17, QFont::Bold);
    layOutDialogFrame(dialog, title, calendar, new QPushButton(QStringLiteral("取消")),
                      new QPushButton(QStringLiteral("确定")));
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const QDate chosen = calendar->selectedDate();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace ComicDateDialog
