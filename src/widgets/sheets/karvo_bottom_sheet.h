#pragma once

#include "widgets/sheets/plindor_bottom_sheet.h"

// The community chat's name for the same menu sheet and its options.
template<typename T>
using KarvoSheetOption = PlindorSheetOption<T>;

// Opens the menu sheet without a heading; see PlindorBottomSheet.
class KarvoBottomSheet {
public:
    KarvoBottomSheet() = delete;

    template<typename T>
    static QCoro::Task<std::optional<T>> show(QWidget *anchor, QList<KarvoSheetOption<T>> options)
    {
        return PlindorBottomSheet::show<T>(anchor, std::move(options));
    }
};
