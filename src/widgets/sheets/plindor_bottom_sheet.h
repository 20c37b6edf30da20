#pragma once

#include "platform/ui/overlays/bottom_sheet.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

// One entry of a menu sheet: an icon asset ("assets/icons/flag_outlined.svg"),
// its label and the value the sheet hands back when it is chosen. A
// destructive entry is drawn in the accent pink.
template<typename T>
struct PlindorSheetOption {
    QString icon;
    QString label;
    T value;
    bool destructive = false;
};

// Every context menu of the client: a modal sheet rising from the bottom with
// an optional small heading and one row per option. Choosing a row closes the
// sheet and hands back that option's value; dismissing it (a click beside it,
// Escape, dragging it down) hands back nothing. The sheet itself performs no
// action. UI thread only; the caller checks that its view still exists after
// awaiting.
class PlindorBottomSheet {
public:
    static constexpr QRgb accentRgb = 0xFFF91880;

    PlindorBottomSheet() = delete;

    template<typename T>
    static QCoro::Task<std::optional<T>> show(QWidget *anchor, QList<PlindorSheetOption<T>> options,
                                              std::optional<QString> groupLabel = std::nullopt)
    {
        QList<Row> rows;
        for (const PlindorSheetOption<T> &option : options)
            rows.append(Row{option.icon, option.label, option.destructive});
        QCoro::Task<std::optional<int>> choosing = _choose(anchor, std::move(rows), std::move(groupLabel));
        const std::optional<int> chosen = co_await std::move(choosing);
        if (!chosen || *chosen < 0 || *chosen >= options.size())
            co_return std::nullopt;
        co_return options.at(*chosen).value;
    }

    // The row of an option as drawn; for the sheet's content.
    struct Row {
        QString icon;
        QString label;
        bool destructive = false;
    };

private:
    // The position of the chosen row, or nothing when the sheet was dismissed.
    static QCoro::Task<std::optional<int>> _choose(QWidget *anchor, QList<Row> rows, std::optional<QString> groupLabel);
    // The content of a sheet: handle space, heading and option rows. Choosing a
    // row closes the sheet that holds it with the row's position.
    static QWidget *_buildContent(const QList<Row> &rows, const std::optional<QString> &groupLabel);
};
