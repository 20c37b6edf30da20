#pragma once

#include <QDate>

#include <optional>

#include <qcorotask.h>

class QWidget;

// A modal calendar for one day between `first` and `last` (both included),
// in the accent colour; it opens on `initial`, moved into that range. The
// chosen day, or nothing when cancelled.
namespace ComicDateDialog {

QCoro::Task<std::optional<QDate>> pick(QWidget *parent, QDate initial, QDate first, QDate last);

} // namespace ComicDateDialog
